#include "display/view_moves.h"

#include "platform/keyboard.h"

ViewMove arrow_move(int scan) {
    switch (scan) {
    case SCAN_UP: return {MoveUp, 1};
    case SCAN_DOWN: return {MoveDown, 1};
    case SCAN_LEFT: return {MoveLeft, 1};
    case SCAN_RIGHT: return {MoveRight, 1};
    default: return {};
    }
}

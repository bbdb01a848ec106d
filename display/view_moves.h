// Moves of the crosshair and of the zoom selection box: the four directions and the arrow
// keys, which move by one pixel.
#pragma once

enum MoveDirection : int {
    MoveUp = 0,
    MoveDown = 1,
    MoveLeft = 2,
    MoveRight = 3,
};

struct ViewMove {
    int direction = MoveUp;
    int step = 0; // 0: the key is not a move
};

// The move of an arrow key's scan code, step 1; step 0 for any other extended key.
ViewMove arrow_move(int scan);

#include "camera/picture_stamp.h"

#include "core/data_buffer.h"
#include "core/settings.h"
#include "core/timing.h"
#include "platform/clock.h"

#include <cstdio>

void stamp_picture_time() {
    data_buffer.focal_length = settings.Focal_length;
    data_buffer.aperture_area = settings.Area;
    fix_date_rollover();
    DosTime time;
    DosDate date;
    plat_get_time(time);
    plat_get_date(date);
    std::snprintf(data_buffer.note, sizeof data_buffer.note,
                  "Picture taken %02d/%02d/%02d at %02d:%02d:%02d", date.month, date.day,
                  date.year % 100, time.hour, time.minute, time.second);
    data_buffer.stamp_zone_known = 1;
    data_buffer.stamp_utc_offset_minutes = static_cast<int16_t>(plat_utc_offset_minutes_now());
    data_buffer.zoomed = 0;
    data_buffer.name[0] = '\0';
}

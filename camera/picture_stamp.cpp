/*
 * Fills a picture record's stamp from the clock and the telescope values passed in, running the
 * date rollover fix before the date is read.
 */
#include "camera/picture_stamp.h"

#include "core/timing.h"
#include "platform/clock.h"

#include <cstdio>

void stamp_picture_time(DataBuffer& record, float focal_length, float area) {
    record.focal_length = focal_length;
    record.aperture_area = area;
    fix_date_rollover();
    DosTime time;
    DosDate date;
    plat_get_time(time);
    plat_get_date(date);
    // The year is cut to its last two digits, so 1994 prints as 94.
    std::snprintf(record.note, sizeof record.note, "Picture taken %02d/%02d/%02d at %02d:%02d:%02d",
                  date.month, date.day, date.year % 100, time.hour, time.minute, time.second);
    record.stamp_zone_known = 1;
    record.stamp_utc_offset_minutes = static_cast<int16_t>(plat_utc_offset_minutes_now());
    record.zoomed = 0;
    record.name[0] = '\0';
}

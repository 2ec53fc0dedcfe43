#pragma once

#include "document/json.h"

#include <QDateTime>

#include <string>
#include <string_view>

namespace lv::doc {

// "MMddhhmmss" and three digits of milliseconds, local time. Records carry it in
// their identities ("SC…", "PJ…", "tw…"), so two records made in the same
// millisecond would share one: a repeat within the same second moves on by a
// millisecond, so records made in a burst still differ.
std::string creationStamp(const QDateTime& now = QDateTime::currentDateTime());

// Program ids 0..998 and area ids 0..99 are allocated by a substring rule that
// stored documents rely on: every id in use is written with at least two digits,
// and the first candidate whose text occurs inside none of them is taken. When
// every candidate occurs, or nothing is in use, the id is 0.
int allocateProgramId(const Json& projectArray);
int allocateAreaId(const Json& projectArray, int programIndex, int areaType);

// The smallest integer >= 1 that no group uses as its "AbsoluteIndex".
int allocateGroupIndex(const Json& groupArray);

// "00-FF-FE-xx-xx-xx" from the seconds since 2010-01-01 00:00:00 divided by five.
std::string generatedMac(const QDateTime& now = QDateTime::currentDateTime());

// The default border pattern of a new program for a screen's colours and height.
struct DefaultBorder {
    int dispLine;
    int dispMode;
};
DefaultBorder defaultBorder(int screenColor, int screenHeight);

// The size of a new area: at most 64 wide, and at most 64 high (16 for sensor
// areas), within the screen less the program border on both sides.
struct AreaSize {
    int width;
    int height;
};
AreaSize defaultAreaSize(int screenWidth, int screenHeight, int borderWidth, bool sensorArea);

// "File_Style" by the file name's extension, compared in upper case.
int fileStyleFromName(std::string_view fileName);

} // namespace lv::doc

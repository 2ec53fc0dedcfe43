#pragma once

#include "document/json.h"

#include <QDateTime>

#include <string>

namespace lv::doc {

// What a new record takes from outside the document: the program's version,
// the computer's first serial port, the user interface language (sensor areas
// get a Chinese default font in Chinese) and the clock.
struct CreationContext {
    std::string programVersion = "1.0.0.1";
    int firstComPort = 0;      // 3 for "COM3", 0 when there is none
    int languageIndex = 1;     // the language table's index
    QDateTime now = QDateTime::currentDateTime();
};

// Area kinds by "Area_type".
enum AreaType { PictureTextArea = 0, TemperatureArea = 3, HumidityArea = 4, NoiseArea = 5, DynamicArea = 6 };

// Program kinds by "Pro_showstyle", also their tree images.
enum ProgramKind { NormalProgram = 7, SharedProgram = 8, DynamicProgram = 24 };

// New records carry their creation values in the key order stored documents
// have always had; booleans are written 0/-1 as the templates always did.
Json newScreenRecord(const CreationContext& context, int number = 1);
Json newGroupRecord(int level, int absoluteIndex, int parentIndex, int number);
Json newProgramRecord(const CreationContext& context, int programId, int screenColor, int screenHeight);
Json newAreaRecord(const CreationContext& context, int areaType, int areaId, const Json& program,
                   int screenWidth, int screenHeight);
Json newFileRecord(const std::string& fileName, bool createdByEditor);

Json newScreenListDocument(const CreationContext& context);
// A program document for a screen record, holding one default program.
Json newProgramDocument(const CreationContext& context, const Json& screen);

} // namespace lv::doc

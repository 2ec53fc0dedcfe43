/*
 * Compiles a program record into the bytes of one program file, and a screen's dynamic areas into
 * one dynamic data block. compileProgramBytes first runs checkProgramShape, so any shape error is
 * raised before a page is drawn. It then writes the header (name, a length placeholder, play
 * settings, dates, week, periods and border pattern), one length-prefixed record for each
 * picture-text, temperature or humidity area, and a trailing CRC16. Errors travel as CompileError
 * and become failed CompileResults only at the public entry points. CompileProgram and
 * CompileDynamicData load the screen and program documents, then hand the records to these
 * functions.
 */
#include "compiler/program.h"

#include "bytewriter.h"
#include "compiler/areafile.h"
#include "compiler/borders.h"
#include "compiler/limits.h"
#include "compiler/pixelplanes.h"
#include "compiler/sensors.h"
#include "document/project.h"
#include "i18n/translate.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"
#include "protocol/crc16.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>

namespace lv::compiler {

namespace {

// The decimal digits of a number written as hex digits: 23 -> 0x23. Only the
// last two digits fit a byte; a negative value has no BCD form and is 0.
std::uint8_t bcd(std::int64_t v)
{
    if (v < 0)
        return 0;
    v %= 100;
    return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10));
}

void writeDate(ByteWriter& w, const doc::Json& program, const char* year, const char* month, const char* day)
{
    const std::int64_t y = doc::readInt64(program, year);
    if (y == 65535) { // no limit
        w.u8(0xFF);
        w.u8(0xFF);
    } else {
        // The year is written low two digits first, then the century: 2024 becomes 0x24, 0x20.
        // Only four digits are kept, so 12345 writes 0x45, 0x23, and a negative year writes two
        // zero bytes.
        const std::int64_t four = y < 0 ? 0 : y % 10000;
        w.u8(bcd(four % 100));
        w.u8(bcd(four / 100));
    }
    w.u8(bcd(doc::readInt64(program, month)));
    w.u8(bcd(doc::readInt64(program, day)));
}

void checkSize(const Bytes& out)
{
    // This is called after each page and each area record, so compiling stops soon after the
    // output passes the limit. The message shows the limit in whole MiB, rounded down by the
    // shift.
    if (out.size() > kMaxProgramFileBytes)
        throw CompileError(formatText(tr("The program file would be larger than %1 MB."),
                                      {std::to_string(kMaxProgramFileBytes >> 20)}));
}

// The dump files are debugging copies of the last output. A folder that cannot
// take them (read-only, full) costs the copy and nothing else.
void writeDump(const CompileOptions& options, const char* name, const Bytes& bytes)
{
    if (options.dumpFolder.empty())
        return;
    (void)platform::saveFileAtomically(options.dumpFolder / name,
                                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The header fields shared by picture-text and dynamic area records, after the
// type byte: X in units of 8 (rounded from X + 1), Y, width in units of 8, height.
void writeAreaPlace(ByteWriter& w, const AreaGeometry& g)
{
    // (x + 1) / 8 truncates, so x = 7 gives 1 and x = 6 gives 0. The width is truncated the same
    // way, so 20 gives 2.
    w.u16((g.x + 1) / 8);
    w.u16(g.y);
    w.u16(g.width / 8);
    w.u16(g.height);
}

void writeTextSettings(ByteWriter& w, const doc::Json& area)
{
    // Both record kinds write these three bytes in this order: the encoding, the single-line flag
    // and the new-line setting.
    w.u8(doc::readInt64(area, "Area_Encoding"));
    w.u8(doc::readInt64(area, "Area_SingleLine"));
    w.u8(doc::readInt64(area, "Area_NewLine"));
}

// The pages of an area's files, or its placeholder page when it has none.
// onlyStyles, when given, names the file kinds that may give pages.
int appendAreaPages(Bytes& out, std::vector<std::string>& warnings, const doc::Json& area, const AreaGeometry& g,
                    const ScreenParams& screen, const PageBuilderSet& builders, std::initializer_list<int> onlyStyles)
{
    // Returns the number of pages written. The page bytes go straight onto out, after whatever
    // header the caller has already written.
    const std::string name = doc::readString(area, "Area_Name");
    const doc::Json* files = doc::readArray(area, "Area_lstfile");
    // Only an area with no file list gets the placeholder. If every file is filtered out or has no
    // builder, nothing is appended and 0 is returned.
    if (!files || files->empty()) {
        const PageOutput page = placeholderPage(screen, g, name);
        out.insert(out.end(), page.bytes.begin(), page.bytes.end());
        return 1;
    }
    int pages = 0;
    for (const doc::Json& file : *files) {
        const int style = doc::readInt(file, "File_Style");
        // An empty onlyStyles lets every style through.
        if (onlyStyles.size() != 0 && std::find(onlyStyles.begin(), onlyStyles.end(), style) == onlyStyles.end())
            continue;
        const PageBuilder* builder = builders.find(style);
        // A style with no builder is skipped without a warning; checkProgramShape skips the same
        // files.
        if (!builder)
            continue;
        const PageOutput page = builder->build(PageRequest{screen, g, file, name});
        out.insert(out.end(), page.bytes.begin(), page.bytes.end());
        warnings.insert(warnings.end(), page.warnings.begin(), page.warnings.end());
        pages += page.pages;
        checkSize(out);
    }
    return pages;
}

Bytes pictureTextRecord(const doc::Json& area, const ScreenParams& screen, const PageBuilderSet& builders,
                        std::vector<std::string>& warnings)
{
    const AreaGeometry g = readAreaGeometry(area);
    Bytes out;
    ByteWriter w(out);
    // The header is the type byte 0x00, the 8-byte place, 7 filler bytes of 0xFF and 3 text bytes,
    // so 19 bytes come before the pages.
    w.u8(0x00);
    writeAreaPlace(w, g);
    w.fill(0xFF, 7);
    writeTextSettings(w, area);
    appendAreaPages(out, warnings, area, g, screen, builders, {});
    return out;
}

Bytes dynamicAreaRecord(const doc::Json& area, int sequence, const ScreenParams& screen,
                        const PageBuilderSet& builders, std::vector<std::string>& warnings)
{
    const AreaGeometry g = readAreaGeometry(area);
    Bytes out;
    ByteWriter w(out);
    w.u8(0x06);
    writeAreaPlace(w, g);
    // The sequence number takes the place of the first of the 7 bytes that a picture-text record
    // fills with 0xFF, so both headers are 19 bytes long.
    w.u8(sequence);
    w.fill(0xFF, 6);
    writeTextSettings(w, area);
    // Dynamic areas carry plain text and pictures only.
    appendAreaPages(out, warnings, area, g, screen, builders, {PlainTextFile, BitmapFile, JpegFile});
    return out;
}

// The area kinds that have a record in the program file.
bool hasRecord(int areaType)
{
    // Type 0 is picture text, 3 is temperature and 4 is humidity, matching the branches in
    // compileProgramBytes. checkProgramShape and the area count byte use this same test, so the
    // entries counted and the entries written agree.
    return areaType == 0 || areaType == 3 || areaType == 4;
}

// Everything that refuses a program for its shape alone, before a page is
// drawn or a byte written: its number, the screen parameters, the counts that
// have one byte in the file, the border width, area geometry, and area files
// that are not regular files.
void checkProgramShape(const doc::Json& screenRecord, const doc::Json& program, int programIndex,
                       const PageBuilderSet& builders)
{
    // Three digits name the program on the controller; a fourth would shift
    // every field after the name, and a wrapped number would overwrite another
    // program's file.
    if (programIndex < 0 || programIndex > 999)
        throw CompileError(formatText(tr("Program number %1 cannot be named on the controller (at most 1000 programs)."),
                                      {std::to_string(programIndex + 1)}));
    (void)readScreenParams(screenRecord);
    // The file holds the period count in a single byte, hence the kMaxPeriods limit.
    if (const doc::Json* periods = doc::readArray(program, "Pro_lstPeriodSetting");
        periods && periods->size() > static_cast<std::size_t>(kMaxPeriods))
        throw CompileError(formatText(tr("The program has %1 play periods; at most 255 fit in a program file."),
                                      {std::to_string(periods->size())}));
    const BorderSettings border = BorderSettings::fromProgram(program);
    // Only the low byte of the flag is tested, which is the byte compileProgramBytes writes, so
    // the width is checked exactly when a pattern will be written.
    if ((border.flag & 0xFF) == 1 && (border.width < 0 || border.width > kMaxBorderWidth))
        throw CompileError(formatText(tr("The border width %1 is outside 0 to 255."), {std::to_string(border.width)}));
    const doc::Json* areas = doc::readArray(program, "Pro_lstArea");
    if (!areas)
        return;
    int entries = 0;
    for (const doc::Json& area : *areas) {
        const int type = doc::readInt(area, "Area_type");
        if (!hasRecord(type))
            continue;
        // Areas are counted the way compileProgramBytes counts them, only those with a record,
        // because the count is stored in one byte.
        if (++entries > kMaxAreaEntries)
            throw CompileError(tr("The program has more than 255 areas; a program file holds at most 255."));
        (void)readAreaGeometry(area);
        // Files are checked only for picture-text areas, and only files whose style has a builder,
        // which are the files appendAreaPages would open.
        const doc::Json* files = type == 0 ? doc::readArray(area, "Area_lstfile") : nullptr;
        if (!files)
            continue;
        const std::string name = doc::readString(area, "Area_Name");
        for (const doc::Json& file : *files)
            if (builders.find(doc::readInt(file, "File_Style")))
                (void)findAreaFile(file, name);
    }
}

Bytes compileProgramBytes(const doc::Json& screenRecord, const doc::Json& program, int programIndex,
                          int programKind, const CompileOptions& options, std::vector<std::string>& warnings)
{
    // options.builders lets a caller supply its own page builders; without it, the standard set is
    // used.
    const PageBuilderSet& builders = options.builders ? *options.builders : PageBuilderSet::standard();
    // The shape check runs before any byte is written, so a refused program fails without drawing
    // a page.
    checkProgramShape(screenRecord, program, programIndex, builders);
    const ScreenParams screen = readScreenParams(screenRecord);

    Bytes out;
    ByteWriter w(out);
    w.u8(0x00);
    char name[8];
    // "%.3d" pads the index to three digits: index 7 gives "B007" when programKind is 24 and
    // "P007" otherwise. The 0 to 999 check keeps the name to four characters, and putU32At(5, ...)
    // below takes the length field to start right after the type byte and those four name bytes.
    std::snprintf(name, sizeof name, "%c%.3d", programKind == 24 ? 'B' : 'P', programIndex);
    w.text(name);
    w.u32(0); // the total length, written when known
    w.u8(0xFF);
    w.u16(doc::readInt64(program, "Pro_length"));
    w.u8(doc::readInt64(program, "Pro_times"));
    writeDate(w, program, "Pro_playDay_Year", "Pro_playDay_Month", "Pro_playDay_Day");
    writeDate(w, program, "Pro_endDay_Year", "Pro_endDay_Month", "Pro_endDay_Day");
    const std::int64_t week = doc::readInt64(program, "Pro_playweek");
    // 0xFF is written when week editing is off or the stored week is 254; otherwise the stored
    // value is written.
    w.u8(!doc::readBool(program, "Pro_bEditweek") || week == 254 ? 0xFF : week);

    const doc::Json* periods = doc::readArray(program, "Pro_lstPeriodSetting");
    // With no periods, one 0x00 byte is written. Otherwise 0x01 is written, then the count, then
    // six BCD bytes per period: start hour, minute and second, then end hour, minute and second.
    if (!periods || periods->empty()) {
        w.u8(0x00);
    } else {
        w.u8(0x01);
        w.u8(static_cast<std::int64_t>(periods->size()));
        for (const doc::Json& p : *periods)
            for (const char* key : {"Period_staHour", "Period_staMinute", "Period_StaSecond", "Period_EndHour",
                                    "Period_EndMinute", "Period_EndSecond"})
                w.u8(bcd(doc::readInt64(p, key)));
    }

    const BorderSettings border = BorderSettings::fromProgram(program);
    // Only the low byte travels; the pattern follows exactly when that byte is 1,
    // so that a flag of 257 cannot announce a pattern that is not there.
    const auto flag = static_cast<std::uint8_t>(border.flag & 0xFF);
    w.u8(flag);
    if (flag == 1) {
        // Style 6 is written as 7; every other style is written as stored.
        w.u8(border.style == 6 ? 7 : border.style);
        w.u8(border.speed);
        w.u8(border.width);
        const QImage pattern = borderPatternPicture(border);
        // The pattern is 32 columns wide and border.width rows tall. With alignment 8, a width of
        // 3 and two colours, that is 4 bytes per plane per row, so 4 * 2 * 3 = 24 bytes.
        w.bytes(PackPixelPlanes(pattern, 0, 32, border.width, screen.alignment, screen.colors, screen.pixelOrder));
    }

    // The count is of the entries that follow. Noise areas and areas of the
    // older kinds have no record format, and dynamic areas travel in the dynamic
    // data block, so none of them is counted: a count above the entries would
    // make the controller read the CRC as an area.
    const doc::Json* areas = doc::readArray(program, "Pro_lstArea");
    // The count byte is written as 0 and patched after the loop, once the number of written
    // entries is known.
    const std::size_t countAt = w.size();
    w.u8(0);
    int entries = 0;
    if (areas) {
        for (const doc::Json& area : *areas) {
            const int type = doc::readInt(area, "Area_type");
            if (!hasRecord(type))
                continue;
            Bytes record;
            if (type == 0) {
                // Picture-text records are not dumped. Temperature and humidity records are dumped
                // under fixed names.
                record = pictureTextRecord(area, screen, builders, warnings);
            } else if (type == 3) {
                record = temperatureRecord(area, screen, options.chineseUnits);
                writeDump(options, kTemperatureDumpName, record);
            } else {
                record = humidityRecord(area, screen);
                writeDump(options, kHumidityDumpName, record);
            }
            ++entries;
            // Each entry is a 4-byte length followed by the record itself.
            w.u32(static_cast<std::int64_t>(record.size()));
            w.bytes(record);
            checkSize(out);
        }
    }
    // checkProgramShape caps entries at kMaxAreaEntries, so the count fits in the byte.
    out[countAt] = static_cast<std::uint8_t>(entries);

    // The total length counts the 2 CRC bytes that are not yet written. Both patches must come
    // before the CRC, which covers every byte before it, including the length and the count.
    w.putU32At(5, static_cast<std::int64_t>(out.size() + 2));
    const std::uint16_t crc = protocol::CalcCRC16(out.data(), out.size());
    w.u16(crc);
    return out;
}

} // namespace

CompileResult compileProgramRecord(const doc::Json& screen, const doc::Json& program, int programIndex,
                                   int programKind, const CompileOptions& options)
{
    CompileResult result;
    try {
        // Warnings are gathered straight into result. On failure a fresh failed result is returned
        // instead, and those warnings are dropped.
        result.bytes = compileProgramBytes(screen, program, programIndex, programKind, options, result.warnings);
    } catch (const CompileError& e) {
        // Only CompileError and bad_alloc become failed results; any other exception propagates to
        // the caller.
        return CompileResult::failed(e.what());
    } catch (const std::bad_alloc&) {
        return CompileResult::failed(tr("There is not enough memory to compile the program."));
    }
    return result;
}

Status validateProgramSelection(const doc::Json& screen, const doc::Json& programs, const std::vector<int>& selection,
                                const CompileOptions& options)
{
    const PageBuilderSet& builders = options.builders ? *options.builders : PageBuilderSet::standard();
    // Stops at the first selected program that fails the check; an empty selection succeeds.
    for (const int index : selection) {
        // A programs value that is not an array fails at the first index.
        if (!programs.is_array() || index < 0 || static_cast<std::size_t>(index) >= programs.size())
            return fail(formatText(tr("Screen %1 has no program number %2."),
                                   {doc::readString(screen, "Screen_name"), std::to_string(index + 1)}));
        const doc::Json& program = programs[static_cast<std::size_t>(index)];
        try {
            // checkProgramShape is given the index itself, so an index above 999 fails here just
            // as it would when compiling.
            checkProgramShape(screen, program, index, builders);
        } catch (const CompileError& e) {
            return fail(formatText(tr("Program %1 \"%2\": %3"),
                                   {std::to_string(index), doc::readString(program, "Pro_name"), e.what()}));
        }
    }
    return {};
}

CompileResult CompileProgram(const std::filesystem::path& listFolder, int screenIndex, int programIndex,
                             int programKind, const std::filesystem::path& /*programFileFolder*/,
                             const QDateTime& /*when*/, const CompileOptions& options)
{
    // Returns an empty string on success and the reason otherwise, so each caller tests the result
    // with empty().
    auto load = [](const std::filesystem::path& path, doc::Json& into) -> std::string {
        std::string text, error;
        if (!platform::readWholeFile(path, text, error))
            return error;
        doc::ParseResult parsed;
        try {
            parsed = doc::parseDocument(text);
        } catch (const std::exception& e) { // a number too large for any type, for one
            // An exception from the parser is reported with the file's stored path, just like an
            // ordinary parse error.
            return platform::nativePathToStored(path) + ": " + e.what();
        }
        if (!parsed.ok)
            return platform::nativePathToStored(path) + ": " + parsed.error;
        into = std::move(parsed.value);
        return {};
    };

    doc::Json screenList;
    if (std::string error = load(listFolder / "screenlist.json", screenList); !error.empty())
        return CompileResult::failed(formatText(tr("The screen list cannot be read: %1"), {error}));
    const doc::Json* screens = doc::readArray(screenList, "ScreenList");
    if (!screens || screenIndex < 0 || static_cast<std::size_t>(screenIndex) >= screens->size())
        return CompileResult::failed(formatText(tr("There is no screen number %1 in the screen list."),
                                                {std::to_string(screenIndex + 1)}));
    const doc::Json& screen = (*screens)[static_cast<std::size_t>(screenIndex)];

    doc::Json programDocument;
    const std::string stored = doc::readString(screen, "Screen_ProjectName");
    // A relative name is in the list's folder, as the loader takes it, whatever the working folder.
    const platform::ProgramFolder folder = platform::ProgramFolder::at(listFolder.parent_path());
    // A screen with no project name fails without touching the disk.
    std::string error = stored.empty() ? tr("The screen has no program document.")
                                       : load(doc::programDocumentFile(folder, stored), programDocument);
    if (!error.empty())
        return CompileResult::failed(formatText(tr("The program document of screen %1 cannot be read: %2"),
                                                {doc::readString(screen, "Screen_name"), error}));
    const doc::Json* programs = doc::readArray(programDocument, "Project");
    if (!programs || programIndex < 0 || static_cast<std::size_t>(programIndex) >= programs->size())
        return CompileResult::failed(formatText(tr("Screen %1 has no program number %2."),
                                                {doc::readString(screen, "Screen_name"),
                                                 std::to_string(programIndex + 1)}));
    // Only the chosen program record goes on to compileProgramRecord; the loaded documents are
    // local to this call.
    return compileProgramRecord(screen, (*programs)[static_cast<std::size_t>(programIndex)], programIndex,
                                programKind, options);
}

// Builds the dynamic data block for one screen: 5 header bytes, then the body. With clearAll set,
// the body is the two bytes 0xFF 0x00. Otherwise it is 0x00, the area count, and a 2-byte length
// plus a record for each dynamic area. The last two header bytes are patched with the length of
// everything after the header, so a clear-all block records a length of 2.
CompileResult compileDynamicDataRecords(const doc::Json& screenRecord, const doc::Json* programs, bool clearAll,
                                        const CompileOptions& options)
{
    CompileResult result;
    try {
        Bytes out{0xA3, 0x06, 0x01, 0x00, 0x00};
        ByteWriter w(out);
        if (clearAll) {
            w.u8(0xFF);
            w.u8(0x00);
        } else {
            // The screen parameters and the program list are needed only when areas are sent; a
            // clear-all block reads neither of them.
            const ScreenParams screen = readScreenParams(screenRecord);
            const PageBuilderSet& builders = options.builders ? *options.builders : PageBuilderSet::standard();
            if (!programs)
                throw CompileError(tr("The screen has no program document."));
            std::vector<const doc::Json*> dynamicAreas;
            // The dynamic areas of every program are gathered in document order, and that order
            // sets their sequence numbers 0, 1, 2 and so on.
            for (const doc::Json& program : *programs)
                if (const doc::Json* areas = doc::readArray(program, "Pro_lstArea"))
                    for (const doc::Json& area : *areas)
                        if (doc::readInt(area, "Area_type") == 6)
                            dynamicAreas.push_back(&area);
            // The count goes into a single byte below, so the limit is checked before any record
            // is built.
            if (dynamicAreas.size() > static_cast<std::size_t>(kMaxDynamicAreas))
                throw CompileError(formatText(tr("The screen has %1 dynamic areas; at most 255 can be sent."),
                                              {std::to_string(dynamicAreas.size())}));
            w.u8(0x00);
            w.u8(static_cast<std::int64_t>(dynamicAreas.size()));
            int sequence = 0;
            for (const doc::Json* area : dynamicAreas) {
                const Bytes record = dynamicAreaRecord(*area, sequence++, screen, builders, result.warnings);
                // Each record's size must fit its 2-byte length, and the whole block is also
                // checked after each append.
                if (record.size() > kMaxDynamicRecordBytes)
                    throw CompileError(formatText(tr("Dynamic area \"%1\" holds more than 65535 bytes."),
                                                  {doc::readString(*area, "Area_Name")}));
                w.u16(static_cast<std::int64_t>(record.size()));
                w.bytes(record);
                if (out.size() > kMaxDynamicBlockBytes)
                    throw CompileError(tr("The dynamic areas of the screen hold more than 65535 bytes."));
            }
        }
        // The length is written last, once the block is complete; it does not count the 5 header
        // bytes.
        w.putU16At(3, static_cast<std::int64_t>(out.size() - 5));
        // The dump is written only when the block is complete, so a failed compile leaves the
        // previous dump in place.
        writeDump(options, kDynamicDataDumpName, out);
        result.bytes = std::move(out);
    } catch (const CompileError& e) {
        return CompileResult::failed(e.what());
    } catch (const std::bad_alloc&) {
        return CompileResult::failed(tr("There is not enough memory to compile the program."));
    }
    return result;
}

CompileResult CompileDynamicData(const doc::Project& project, int screenIndex, bool clearAll,
                                 const CompileOptions& options)
{
    const doc::Json& screens = project.screens();
    // An index outside the project's screens fails before anything is compiled. project.programs
    // may return null, and that fails later only when clearAll is false.
    if (screenIndex < 0 || screenIndex >= static_cast<int>(screens.size()))
        return CompileResult::failed(formatText(tr("There is no screen number %1 in the screen list."),
                                                {std::to_string(screenIndex + 1)}));
    return compileDynamicDataRecords(screens[static_cast<std::size_t>(screenIndex)], project.programs(screenIndex),
                                     clearAll, options);
}

} // namespace lv::compiler

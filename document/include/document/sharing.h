#pragma once
// Shared programs: one program that several alike screens play. Every screen
// that plays it holds a copy in its own program document (kind
// SharedProgram), all copies carry the same "Pro_idname" and "Pro_ShareList"
// (the screens that play it, by "Screen_src", in screen-list order), and one
// more copy, with the panel it was made for, is the program's record in
// ShareProgram.pj. Copies differ only in their own "Pro_id" and
// "Pro_SelectStatus".
//
// Every change here touches several documents and is saved as one change
// (Project::saveTogether): after a crash in the middle the next load
// completes it in every file. A failure that is reported puts memory and
// disk back as they were, as the other typed operations do.

#include "document/json.h"
#include "document/project.h"
#include "platform/result.h"

#include <span>
#include <string>
#include <vector>

namespace lv::doc {

// The panel keys a shared program must agree on: "Screen_control",
// "Screen_Width", "Screen_Height", "Screen_color".
bool screensAlike(const Json& screenA, const Json& screenB);

// Every other screen alike to `screen`, in screen-list order.
std::vector<int> alikeScreens(const Project& project, int screen);

bool isSharedProgram(const Json& program);

// The position of the record in ShareProgram.pj with this "Pro_idname", or -1.
int findSharedRecord(Project& project, const std::string& idName);

// The screens a shared program is played on according to its record (the
// screen itself first when it is listed), or just `screen` when the record
// is gone. Screens no longer in the list are skipped.
std::vector<int> sharedScreens(Project& project, int screen, int program);

// Shares the program with the screens `with` (other alike screens; the
// program's own screen is always part of it). The program becomes shared in
// place; every screen of `with` gets a copy with an id of its own (or, when it
// already holds a program with the same "Pro_idname", that one is replaced in
// place); file records are copied as they are, even for files that are not
// there now (a drive that is not plugged in). Refused, before anything
// changes, for a program that is already shared, a screen that is not alike,
// a screen that already holds the most programs, or a document that cannot be
// read. Screens outside `with` are never touched, whatever program ids they hold.
Status shareProgram(Project& project, int screen, int program, std::span<const int> with);

// Makes the shared program a normal program again on its own screen and
// deletes its copies on the other screens of its record (a screen left
// without a program gets a fresh one), then removes the record. When the
// record is gone, only this copy is made normal. Front ends ask first, naming
// sharedScreens() besides this one.
Status unshareProgram(Project& project, int screen, int program);

// Deletes the shared program on every screen of its record (this one
// included; a screen left without a program gets a fresh one) and removes
// the record. When the record is gone, only this copy is deleted.
Status deleteSharedProgram(Project& project, int screen, int program);

} // namespace lv::doc

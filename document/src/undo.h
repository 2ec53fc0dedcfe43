#pragma once
// The undo log of the typed operations, and their save: private to document/.

#include "document/json.h"
#include "document/project.h"
#include "i18n/translate.h"
#include "platform/result.h"

#include <functional>
#include <optional>
#include <vector>

namespace lv::doc {

// The changes one operation made in memory, to be taken back when its save fails.
class Undo {
public:
    void set(Json& record, const char* key, Json value)
    {
        const auto it = record.find(key);
        m_steps.push_back({[&record, key, old = it == record.end() ? std::optional<Json>() : std::optional<Json>(*it)] {
            if (old)
                record[key] = *old;
            else
                record.erase(key);
        }});
        record[key] = std::move(value);
    }
    void append(Json& array, Json value)
    {
        array.push_back(std::move(value));
        m_steps.push_back({[&array] { array.erase(array.end() - 1); }});
    }
    void erase(Json& array, size_t at)
    {
        m_steps.push_back({[&array, at, old = array[at]] { array.insert(array.begin() + static_cast<std::ptrdiff_t>(at), old); }});
        array.erase(array.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void replace(Json& target, Json value)
    {
        m_steps.push_back({[&target, old = target] { target = old; }});
        target = std::move(value);
    }
    void undo()
    {
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it)
            (*it)();
        m_steps.clear();
    }

private:
    std::vector<std::function<void()>> m_steps;
};


// Saves the documents of `set` as one change (Project::saveTogether). On a
// failure memory goes back as it was and is saved so, and the message says
// what failed.
inline Status saveSetOrUndo(Project& project, const Project::DocumentSet& set, Undo& undo)
{
    bool touched = false;
    std::string error = project.saveTogether(set, &touched);
    if (error.empty())
        return {};
    undo.undo();
    // What was already written goes back too; nothing to do when nothing was.
    if (!touched)
        return fail(error);
    if (const std::string again = project.saveTogether(set); !again.empty())
        error += "\n"
            + formatText(tr("Going back failed too (%1): the files are brought into agreement when the screens are "
                            "next loaded, from %2."),
                         {again, project.pendingChangePath().string()});
    return fail(error);
}

// After an edit of the program at `program` of `screen`: when it is a shared
// program, the same edit on every other copy its record lists and on the
// record in ShareProgram.pj (sharing.cpp), with their documents added to `set`.
void followSharedCopies(Project& project, int screen, int program, Undo& undo, Project::DocumentSet& set);

} // namespace lv::doc

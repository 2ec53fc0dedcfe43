// The four plain exports over one process-wide previewer.
#define AUXVIEW_BUILDING
#include "auxview/auxview.h"

#include "auxview/previewservice.h"
#include "compiler/fonts.h"

#include <QGuiApplication>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Shared state behind the exports: the host pointer and reply come from the first createotherform,
// the Qt application is owned here only when this library made it, and the service exists only
// between initotherfile and freeotherfile.
struct Library {
    void* host = nullptr;
    auxview_reply reply = nullptr;
    std::unique_ptr<QGuiApplication> application; // only when the host has none
    std::unique_ptr<lv::auxview::PreviewService> service;
};

// Null until createotherform and again after freeotherfile; every export checks it first.
Library* library = nullptr;

// QGuiApplication keeps argc and argv for its whole life.
int applicationArgc = 1;
char applicationName[] = "auxview";
char* applicationArgv[] = {applicationName, nullptr};

// Hands the host a view of the preview's own pixels, not a copy, so the pointer holds only while
// the reply call lasts. With no library or no reply the picture is dropped.
void deliver(int request, const QImage& preview)
{
    if (!library || !library->reply)
        return;
    const auxview_picture picture{request, preview.width(), preview.height(), static_cast<int>(preview.bytesPerLine()),
                                  preview.constBits()};
    library->reply(library->host, &picture);
}

} // namespace

extern "C" {

// Only the first call records host and reply; later calls return the same pointer and ignore their
// arguments.
void* AUXVIEW_CALL createotherform(void* host, auxview_reply reply)
{
    if (!library) {
        library = new Library;
        library->host = host;
        library->reply = reply;
        // A Qt application made here is owned by the library and destroyed in freeotherfile.
        if (!QGuiApplication::instance()) {
            // The library only draws into pictures: a host without a display
            // needs none.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            lv::compiler::installFontAliases();
            library->application = std::make_unique<QGuiApplication>(applicationArgc, applicationArgv);
        }
    }
    return library;
}

// Does nothing before createotherform, and a second call keeps the existing service.
void AUXVIEW_CALL initotherfile(void)
{
    if (library && !library->service)
        library->service = std::make_unique<lv::auxview::PreviewService>(deliver);
}

// Returns 0 until both createotherform and initotherfile have run, or when the name is null.
// Otherwise it returns the service's request id.
int AUXVIEW_CALL Openotherfile(const uint16_t* fileName, int width, int height, int singleLine, int colorCount,
                               int pixelOrder, int effect)
{
    if (!library || !library->service || !fileName)
        return 0;
    // The name is read up to its first zero unit as UTF-16.
    const std::u16string name(reinterpret_cast<const char16_t*>(fileName));
    lv::auxview::PreviewRequest request;
    request.file = std::filesystem::path(name);
    request.width = width;
    request.height = height;
    request.singleLine = singleLine != 0;
    request.colors = colorCount;
    request.pixelOrder = pixelOrder;
    request.effect = effect;
    return library->service->open(request);
}

void AUXVIEW_CALL freeotherfile(void)
{
    if (!library)
        return;
    // The service goes first. Its destructor stops and joins the video thread, so no reply reaches
    // deliver once the library is deleted.
    library->service.reset();
    library->application.reset();
    delete library;
    library = nullptr;
}

} // extern "C"

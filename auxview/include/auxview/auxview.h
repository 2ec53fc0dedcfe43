/* auxview: previews of media files (plain and rich text, pictures, GIF, Flash
 * movies, videos) as an LED screen of one, two or three colours shows them.
 * Plain C exports over one process-wide instance. Call them from one thread,
 * the host's user-interface thread. */
#ifndef LUMIVARTA_AUXVIEW_H
#define LUMIVARTA_AUXVIEW_H

#include <stdint.h>

#if defined(_WIN32)
#  define AUXVIEW_CALL __stdcall
#  if defined(AUXVIEW_BUILDING)
#    define AUXVIEW_EXPORT __declspec(dllexport)
#  else
#    define AUXVIEW_EXPORT __declspec(dllimport)
#  endif
#else
#  define AUXVIEW_CALL
#  define AUXVIEW_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One preview: exactly the size asked for, 24 bits a pixel in the byte order
 * red, green, blue, rows top to bottom, stride bytes apart. The pixels belong
 * to the library and are valid during the reply call only. */
typedef struct auxview_picture {
    int request; /* the number Openotherfile returned */
    int width;
    int height;
    int stride;
    const unsigned char* pixels;
} auxview_picture;

/* Receives every preview. For videos it is called later, on the library's own
 * thread: a host with a window hands the picture to its user-interface thread. */
typedef void (AUXVIEW_CALL *auxview_reply)(void* host, const auxview_picture* picture);

/* Remembers where replies go (host is passed back to reply unchanged) and, when
 * the process has no Qt application yet, makes one that draws off screen.
 * Returns a non-null value; later calls change nothing and return the same. */
AUXVIEW_EXPORT void* AUXVIEW_CALL createotherform(void* host, auxview_reply reply);

/* Makes the previewer. Called once, after createotherform. */
AUXVIEW_EXPORT void AUXVIEW_CALL initotherfile(void);

/* A preview of the file (a zero-terminated UTF-16 name) at width x height for
 * a screen of colorCount colours (1 to 3) and pixel order (two colours: 1 red
 * first, 2 green first); singleLine lays text out as one line, effect is the
 * file's display method. Returns 0 when there is no preview (missing file,
 * unknown kind, wrong signature: nothing will be replied), else the request's
 * number: every kind but video has been replied before the return, a video is
 * replied later (black when it cannot be read within the time limit). */
AUXVIEW_EXPORT int AUXVIEW_CALL Openotherfile(const uint16_t* fileName, int width, int height, int singleLine,
                                              int colorCount, int pixelOrder, int effect);

/* Stops reading videos, frees the previewer and, when createotherform made the
 * Qt application, that too. No reply comes after it returns. */
AUXVIEW_EXPORT void AUXVIEW_CALL freeotherfile(void);

#ifdef __cplusplus
}
#endif

#endif

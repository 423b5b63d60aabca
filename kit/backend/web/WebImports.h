#pragma once
// Everything the browser backend calls on the page: the functions of the page's JavaScript libraries
// (kit/backend/web/js/, one per concern, linked with --js-library), declared here and nowhere else,
// so a name or a signature that does not match fails at link time. The page calls back only through
// the function pointers handed over below (never an export found by its name at run time).
//
// Strings go to the page as NUL-terminated UTF-8 and come back from it as (bytes, length), UTF-8 made
// valid by the page (text() below makes them a string, NULs included). A string the page answers
// with is malloc'd: takeText() frees it. Handles of contexts and pictures are small positive
// numbers, 0 for none.

#include <cstdlib>
#include <optional>
#include <string>

namespace kit::backend::web {

// The game's callbacks, in the page's calling convention.
using TraceEventCallback = void (*)(const char* kind, int kindLength, const char* details, int detailsLength);
using PageHiddenCallback = void (*)();
// Makes the game throw a C++ exception from its next timer: the tests' way to see that one ends at the
// page's call into the game (WebBoundary.h) and the page goes on.
using PageFaultCallback = void (*)();
// PHASE 0 down, 1 moved, 2 up, 3 cancel all; POINTER the page's pointer id; MOUSE 1 for the mouse;
// PAGEX/PAGEY in the page's CSS pixels; TIMESTAMP the event's, in milliseconds of the page's clock.
using TouchCallback = void (*)(int phase, int pointer, int mouse, double pageX, double pageY, double timeStamp);
using ResizedCallback = void (*)();
// HIDDEN 1 when the page went out of sight, 0 when it shows again.
using VisibilityCallback = void (*)(int hidden);
// A key pressed anywhere in the page: KEY its name as the browser gives it (KeyboardEvent.key),
// MODIFIERS 1 Shift, 2 Ctrl, 4 Alt, 8 Meta; REPEAT 1 while the key is held; INTEXTINPUT 1 when the
// name field's text input has it (which sends its own Return, Backspace and clipboard). Returns 1 when
// the game took the key (the page then does nothing else with it).
using KeyCallback = int (*)(const char* key, int keyLength, int modifiers, int repeat, int inTextInput);
// KIND 0 inserted text, 1 the word being composed, 2 backspace, 3 return.
using TextCallback = void (*)(int kind, const char* utf8, int length);
using FetchChunkCallback = void (*)(int id, const char* bytes, int length);
using FetchEndCallback = void (*)(int id, int ok, int status, const char* reason, int reasonLength);

inline std::string text(const char* utf8, int length) {
  return utf8 && length > 0 ? std::string(utf8, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace kit::backend::web

extern "C" {

// js/page.js: the trace, the page's address, links, settings.json, crash reports.
void popsheet_page_start(const char* folder, kit::backend::web::TraceEventCallback traceEvent,
                         kit::backend::web::PageHiddenCallback hidden, kit::backend::web::PageFaultCallback fault);
// A C++ exception is being thrown: the page notes the stack here, for the report should nothing catch it.
void popsheet_page_thrown();
// A C++ exception that nothing in the game caught ended at the page's call (WebBoundary.h): MESSAGE
// says its type, what() and where; the page keeps a crash report with the stack noted at its throw.
void popsheet_page_exception(const char* message);
void popsheet_page_trace(const char* line);
double popsheet_page_speed();
double popsheet_page_seed();  // ?seed=N, a whole number; -1 without one
char* popsheet_page_setting(const char* name);  // malloc'd, or null when settings.json has none
int popsheet_page_open_url(const char* url);
// The page's own texts in the game's language LANG (its lang attribute too): the crash notice and its
// reload button, the storage-full line, the name field's label for assistive technology.
void popsheet_page_texts(const char* lang, const char* crash, const char* reload, const char* storageFull,
                         const char* nameField);
void popsheet_page_frame_pending(int pending);
// Whether the page is hidden now (1) or shows (0); VISIBILITY hears of every change from now on.
int popsheet_page_watch_visibility(kit::backend::web::VisibilityCallback visibility);
void popsheet_page_last_round(const char* record);  // window.popsheetLastRound
void popsheet_crash_version(const char* version);
int popsheet_crash_count();

// js/storage.js: the per-user folders mirrored into the browser's storage.
void popsheet_storage_start(const char* folder);
int popsheet_storage_full();

// js/canvas.js: the screen, canvases, pictures, fonts.
int popsheet_screen_context();
void popsheet_screen_layout(double left, double top, double width, double height, double ratio);
// The device's screen in CSS pixels (OUT: width, height; 0 where the browser tells none), the page's
// safe-area insets in CSS pixels (OUT: top, right, bottom, left), and the page's margins around the
// screen redrawn from the screen's edges.
void popsheet_screen_size(double* out);
void popsheet_safe_area(double* out);
void popsheet_screen_backdrop();
// The flips turning over the screen (ui::FlipStage), played by the page's compositor. Between
// popsheet_screen_flips_begin() and _end(), each flip turning now is named by popsheet_screen_flip:
// flip ID starts (or started) at the page time START (performance.now()'s milliseconds) and lasts
// DURATION; a new one's two faces are the pictures BEFORE and AFTER, WIDTH x HEIGHT CSS pixels, and
// KEYS keys for each face in NUMBERS (nine numbers a key: its moment, 0 to 1, the transform from the
// face to CSS pixels from the screen's top left, a, b, c, d, tx, ty, its opacity and its shade), the
// first face's first; the faces are clipped to the screen. BEFORE -1 is the screen's own canvas,
// as it stands (it turns, with the colour UNDER, 0xRRGGBB, shown where it turned away, and is put
// back when the flip is taken off). A flip not named again by _end() is taken off.
void popsheet_screen_flips_begin();
void popsheet_screen_flip(int id, int before, int after, double width, double height, int keys, const double* numbers,
                          double start, double duration, int under);
void popsheet_screen_flips_end();
double popsheet_viewport_width();
double popsheet_viewport_height();
double popsheet_pixel_ratio();
void popsheet_first_frame();
int popsheet_offscreen_context(int width, int height);
void popsheet_context_release(int ctx);
int popsheet_canvas_copy(int ctx, int* size);
int popsheet_canvas_live(int ctx, int* size);
void popsheet_ctx_set_transform(int ctx, double a, double b, double c, double d, double tx, double ty);
void popsheet_ctx_save(int ctx);
void popsheet_ctx_restore(int ctx);
void popsheet_ctx_clip(int ctx, double x, double y, double w, double h);
void popsheet_ctx_fill_style(int ctx, double r, double g, double b, double a);
void popsheet_ctx_alpha(int ctx, double a);
void popsheet_ctx_fill_rect(int ctx, double x, double y, double w, double h);
void popsheet_ctx_clear_rect(int ctx, double x, double y, double w, double h);
void popsheet_ctx_clear_all(int ctx);
void popsheet_ctx_shadow(int ctx, double dx, double dy, double blur, double r, double g, double b, double a);
void popsheet_ctx_font(int ctx, const char* family, int bold, double size);
// LINES above 0: wrapped, at most that many lines drawn; 0: one line.
void popsheet_ctx_text(int ctx, const char* text, double x, double y, double w, double h, int lines, int align,
                       int limited, double* out);
void popsheet_ctx_image(int ctx, int image, double sx, double sy, double sw, double sh, double x, double y, double w,
                        double h, double alpha);
void popsheet_image_release(int handle);
int popsheet_image_pixel(int handle, int x, int y);
unsigned char* popsheet_image_png(int handle, int* size);
int popsheet_image_from_pixels(const unsigned char* pixels, int width, int height);
// The page's picture for the bundle file at PATH: its handle, with its width, height and 1 while it
// is still on its way (blank until it comes) in SIZE[3]; 0 when the page has none of that name.
int popsheet_bundle_picture(const char* path, int* size);
// ARRIVED(kind, name) is called for each such picture that comes after it was handed over blank
// ("picture", its file name) and each font that comes after the start ("font", its family).
void popsheet_arrivals_watch(kit::backend::web::TraceEventCallback arrived);
int popsheet_font_loaded(const char* family);
void popsheet_font_measure(const char* family, int bold, double size, const char* text, double width, double* out);

// js/input.js: pointer events, keys and the name field's text input.
void popsheet_input_start(kit::backend::web::TouchCallback touch, kit::backend::web::ResizedCallback resized,
                          kit::backend::web::TextCallback text, kit::backend::web::KeyCallback key);
void popsheet_text_input(int active, double x, double y, double w, double h, double size);

// js/fetch.js: HTTP.
void popsheet_fetch_connect(kit::backend::web::FetchChunkCallback chunk, kit::backend::web::FetchEndCallback ended);
// METHOD "GET", "POST" or "PUT"; HEADERS "Name: value" lines, each ended by "\n"; BODY of
// BODYLENGTH bytes, UTF-8 (sent with POST and PUT).
void popsheet_fetch_start(int id, const char* url, double idleSeconds, const char* method, const char* headers,
                          const char* body, int bodyLength);
void popsheet_fetch_cancel(int id);

// js/audio.js: sounds and vibration.
void popsheet_audio_load(int id, const char* name, int channels, double rate, int frames, const float* samples);
// A sound registered whose samples come later (popsheet_audio_load then).
void popsheet_audio_coming(int id, const char* name);
void popsheet_audio_play(int id);
void popsheet_audio_unload(int id);
void popsheet_vibrate();

// js/share.js: the browser's share sheet.
int popsheet_system_share(const char* text, const char* url, int picture);

}  // extern "C"

namespace kit::backend::web {

// A string the page answered with (malloc'd), freed; nullopt for none.
inline std::optional<std::string> takeText(char* utf8) {
  if (!utf8) return std::nullopt;
  std::string value(utf8);
  std::free(utf8);
  return value;
}

}  // namespace kit::backend::web

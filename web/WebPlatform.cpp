// The browser's side of the show: replacements for what Emscripten 3.1.6's SDL 1.2 and OpenGL
// emulation lack or get wrong, and the points where the show's blocking loops let the browser run.
#define GLIMMERWICK_WEB_PLATFORM_IMPLEMENTATION
#include "WebPlatform.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

// ---- OpenGL state the emulation cannot read back -------------------------------------------------

// The emulation answers glIsEnabled and the colour queries wrongly, so the attribute stack keeps
// its own record of what the program set.
struct AttribState {
    std::map<GLenum, bool> enabled;
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ZERO;
    GLclampf clearColor[4] = {0, 0, 0, 0};
};

AttribState current;
struct SavedAttribs {
    GLbitfield mask;
    AttribState state;
};
std::vector<SavedAttribs> attribStack;

bool isColorBufferCapability(GLenum capability) {
    return capability == GL_BLEND || capability == GL_ALPHA_TEST || capability == GL_DITHER ||
           capability == GL_COLOR_LOGIC_OP;
}

bool enabledByDefault(GLenum capability) {
    return capability == GL_DITHER || capability == GL_MULTISAMPLE;
}

void setCapability(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
    current.enabled[capability] = on;
}

// ---- SDL: the dialog's pixels ---------------------------------------------------------------------

// The dialog asks for 24 bits a pixel; Emscripten's SDL always gives 32 and its own channel
// order. The dialog draws into a 24-bit copy laid out as on the desktop, and each flip converts
// it into the canvas's surface.
SDL_Surface* canvasSurface = nullptr;
SDL_Surface* dialogSurface = nullptr;
SDL_PixelFormat dialogFormat{};
bool canvasHasPixels = false;

void releaseDialogSurface() {
    if (dialogSurface == nullptr)
        return;
    std::free(dialogSurface->pixels);
    delete dialogSurface;
    dialogSurface = nullptr;
}

SDL_Surface* makeDialogSurface(int width, int height) {
    releaseDialogSurface();
    std::memset(&dialogFormat, 0, sizeof dialogFormat);
    dialogFormat.BitsPerPixel = 24;
    dialogFormat.BytesPerPixel = 3;
    // Blue, green, red in memory: the layout of the desktop's 24-bit window.
    dialogFormat.Rmask = 0x00ff0000;
    dialogFormat.Gmask = 0x0000ff00;
    dialogFormat.Bmask = 0x000000ff;
    dialogFormat.Rshift = 16;
    dialogFormat.Gshift = 8;
    dialogFormat.Bshift = 0;
    dialogSurface = new SDL_Surface();
    dialogSurface->flags = SDL_SWSURFACE;
    dialogSurface->format = &dialogFormat;
    dialogSurface->w = width;
    dialogSurface->h = height;
    dialogSurface->pitch = static_cast<Uint16>(width * 3);
    dialogSurface->pixels = std::calloc(size_t(width) * height, 3);
    dialogSurface->clip_rect = SDL_Rect{0, 0, Uint16(width), Uint16(height)};
    dialogSurface->refcount = 1;
    return dialogSurface;
}

// Shifts of a 32-bit surface's channels, from its masks: Emscripten leaves the shifts unset.
int shiftOf(Uint32 mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

void copyDialogToCanvas() {
    if (SDL_LockSurface(canvasSurface) != 0)
        return;
    const SDL_PixelFormat& format = *canvasSurface->format;
    const int width = std::min(dialogSurface->w, canvasSurface->w);
    const int height = std::min(dialogSurface->h, canvasSurface->h);
    const int rShift = shiftOf(format.Rmask), gShift = shiftOf(format.Gmask),
              bShift = shiftOf(format.Bmask);
    const Uint32 alpha = format.Amask;
    for (int y = 0; y < height; ++y) {
        const auto* from = static_cast<const Uint8*>(dialogSurface->pixels) + y * dialogSurface->pitch;
        auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(canvasSurface->pixels) +
                                             y * canvasSurface->pitch);
        for (int x = 0; x < width; ++x, from += 3)
            to[x] = (Uint32(from[2]) << rShift) | (Uint32(from[1]) << gShift) |
                    (Uint32(from[0]) << bShift) | alpha;
    }
    SDL_UnlockSurface(canvasSurface);
}

// ---- SDL: audio ---------------------------------------------------------------------------------

// Emscripten's SDL keeps calling the callback while the device is paused, and throws the data
// away: a decoding callback would race through the music before it is heard. The callback is
// only passed on while the program has the device playing.
void (*programCallback)(void*, Uint8*, int) = nullptr;
void* programUserData = nullptr;
bool audioPlaying = false;
Uint32 musicStartTicks = 0;
Uint32 lastResumeTicks = 0;

void audioCallback(void* /*userdata*/, Uint8* stream, int length) {
    if (!audioPlaying || programCallback == nullptr) {
        std::memset(stream, 0, size_t(length));
        return;
    }
    programCallback(programUserData, stream, length);
    // The test page listens here to what the program hands to the browser.
    EM_ASM({
        if (Module.onAudioBuffer)
            Module.onAudioBuffer(HEAPU8.slice($0, $0 + $1));
    }, stream, length);
}

// The blocking loops give the browser its turn here, until it is about to paint the next frame:
// a plain zero-length sleep would run the loop thousands of times a second and leave the
// browser no moment to show a picture.
EM_ASYNC_JS(void, yieldToBrowser, (), {
    await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
});

// The desktop program tells it has a display from the environment; in a page the canvas is it.
struct NameTheDriver {
    NameTheDriver() { setenv("SDL_VIDEODRIVER", "emscripten", 0); }
} nameTheDriver;

} // namespace

extern "C" {

void webEnable(GLenum capability) {
    setCapability(capability, true);
}

void webDisable(GLenum capability) {
    setCapability(capability, false);
}

void webBlendFunc(GLenum source, GLenum destination) {
    glBlendFunc(source, destination);
    current.blendSource = source;
    current.blendDestination = destination;
}

void webClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    glClearColor(red, green, blue, alpha);
    current.clearColor[0] = red;
    current.clearColor[1] = green;
    current.clearColor[2] = blue;
    current.clearColor[3] = alpha;
}

void webPushAttrib(GLbitfield mask) {
    attribStack.push_back({mask, current});
}

void webPopAttrib() {
    if (attribStack.empty())
        return; // GL_STACK_UNDERFLOW on the desktop: nothing changes
    const SavedAttribs saved = attribStack.back();
    attribStack.pop_back();
    // Every capability the pushed groups cover and that was set on either side of the push.
    std::map<GLenum, bool> touched = current.enabled;
    touched.insert(saved.state.enabled.begin(), saved.state.enabled.end());
    for (const auto& entry : touched) {
        const GLenum capability = entry.first;
        const bool covered = (saved.mask & GL_ENABLE_BIT) ||
                             ((saved.mask & GL_COLOR_BUFFER_BIT) && isColorBufferCapability(capability));
        if (!covered)
            continue;
        const auto was = saved.state.enabled.find(capability);
        const bool on = was != saved.state.enabled.end() ? was->second : enabledByDefault(capability);
        const auto now = current.enabled.find(capability);
        if (now == current.enabled.end() || now->second != on)
            setCapability(capability, on);
    }
    if (saved.mask & GL_COLOR_BUFFER_BIT) {
        webBlendFunc(saved.state.blendSource, saved.state.blendDestination);
        webClearColor(saved.state.clearColor[0], saved.state.clearColor[1],
                      saved.state.clearColor[2], saved.state.clearColor[3]);
    }
}

void webDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    // The emulation reads client-side indices as 16-bit whatever the type, and draws quads only
    // from glBegin and glDrawArrays: widen the indices and split each quad in two triangles.
    static std::vector<GLushort> wide;
    wide.clear();
    auto index = [&](GLsizei i) -> GLushort {
        switch (type) {
        case GL_UNSIGNED_BYTE:
            return static_cast<const GLubyte*>(indices)[i];
        case GL_UNSIGNED_INT:
            return static_cast<GLushort>(static_cast<const GLuint*>(indices)[i]);
        default:
            return static_cast<const GLushort*>(indices)[i];
        }
    };
    if (mode == GL_QUADS) {
        for (GLsizei quad = 0; quad + 3 < count; quad += 4) {
            for (GLsizei corner : {0, 1, 2, 0, 2, 3})
                wide.push_back(index(quad + corner));
        }
        mode = GL_TRIANGLES;
    } else {
        for (GLsizei i = 0; i < count; ++i)
            wide.push_back(index(i));
    }
    if (!wide.empty())
        glDrawElements(mode, GLsizei(wide.size()), GL_UNSIGNED_SHORT, wide.data());
}

void webPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    // GLU's definition; the emulation's own replaces the matrix instead of multiplying it.
    const GLdouble top = zNear * std::tan(fovy * M_PI / 360.0);
    const GLdouble right = top * aspect;
    glFrustum(-right, right, -top, top, zNear, zFar);
}

void webLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
               GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    // GLU's definition; the emulation's own leaves the matrix unchanged.
    double forward[3] = {centerX - eyeX, centerY - eyeY, centerZ - eyeZ};
    double up[3] = {upX, upY, upZ};
    auto normalise = [](double* v) {
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length > 0) {
            v[0] /= length;
            v[1] /= length;
            v[2] /= length;
        }
    };
    auto cross = [](const double* a, const double* b, double* out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    normalise(forward);
    double side[3], trueUp[3];
    cross(forward, up, side);
    normalise(side);
    cross(side, forward, trueUp);
    const GLfloat m[16] = {GLfloat(side[0]), GLfloat(trueUp[0]), GLfloat(-forward[0]), 0,
                           GLfloat(side[1]), GLfloat(trueUp[1]), GLfloat(-forward[1]), 0,
                           GLfloat(side[2]), GLfloat(trueUp[2]), GLfloat(-forward[2]), 0,
                           0,                0,                  0,                   1};
    glMultMatrixf(m);
    glTranslatef(GLfloat(-eyeX), GLfloat(-eyeY), GLfloat(-eyeZ));
}

SDL_Surface* webSetVideoMode(int width, int height, int bitsPerPixel, Uint32 flags) {
    const bool openGl = (flags & SDL_OPENGL) != 0;
    if (openGl && canvasHasPixels) {
        // A canvas that once gave a 2D context never gives a WebGL one: the show gets a fresh
        // canvas in the same place.
        EM_ASM({
            var old = Module.canvas;
            var fresh = old.cloneNode(false);
            old.parentNode.replaceChild(fresh, old);
            Module.canvas = fresh;
            Module.ctx = null;
        });
        canvasHasPixels = false;
    }
    if (flags & SDL_FULLSCREEN) {
        // The browser's own full screen; the dialog's key or click still counts as the gesture.
        EM_ASM({
            var canvas = Module.canvas;
            if (canvas.requestFullscreen)
                canvas.requestFullscreen().catch(function() {});
        });
    }
    canvasSurface = SDL_SetVideoMode(width, height, bitsPerPixel, flags & ~SDL_FULLSCREEN);
    if (openGl && canvasSurface != nullptr) {
        EM_ASM({
            if (Module.onShowStarted)
                Module.onShowStarted();
        });
    }
    if (canvasSurface == nullptr || openGl) {
        releaseDialogSurface();
        return canvasSurface;
    }
    canvasHasPixels = true;
    if (canvasSurface->format->BytesPerPixel != 4 || bitsPerPixel != 24)
        return canvasSurface;
    return makeDialogSurface(width, height);
}

int webLockSurface(SDL_Surface* surface) {
    return surface == dialogSurface ? 0 : SDL_LockSurface(surface);
}

void webUnlockSurface(SDL_Surface* surface) {
    if (surface != dialogSurface)
        SDL_UnlockSurface(surface);
}

int webFlip(SDL_Surface* screen) {
    if (screen == dialogSurface && canvasSurface != nullptr) {
        copyDialogToCanvas();
        screen = canvasSurface;
    }
    const int result = SDL_Flip(screen);
    // The dialog's loop never waits: here the browser draws the canvas and delivers events.
    yieldToBrowser();
    return result;
}

void webSwapBuffers() {
    // For the page's tests: the clock reading this frame was drawn for, which the show took
    // just after the previous present handed control back.
    if (musicStartTicks != 0) {
        EM_ASM({
            if (Module.onShowFrame)
                Module.onShowFrame($0);
        }, lastResumeTicks - musicStartTicks);
    }
    SDL_GL_SwapBuffers();
    // A frame reaches the screen only when the browser gets control back.
    yieldToBrowser();
    lastResumeTicks = SDL_GetTicks();
}

int webOpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained) {
    programCallback = desired->callback;
    programUserData = desired->userdata;
    audioPlaying = false;
    desired->callback = audioCallback;
    const int result = SDL_OpenAudio(desired, obtained);
    desired->callback = programCallback;
    return result;
}

void webPauseAudio(int pauseOn) {
    audioPlaying = pauseOn == 0;
    SDL_PauseAudio(pauseOn);
    if (audioPlaying && musicStartTicks == 0) {
        // The show starts its clock and its music together.
        musicStartTicks = SDL_GetTicks();
        lastResumeTicks = musicStartTicks;
        EM_ASM({
            if (Module.onMusicStarted)
                Module.onMusicStarted();
        });
    }
}

void webQuitSubSystem(Uint32 flags) {
    // Emscripten ignores this; the device must close before the program frees what it reads.
    if (flags & SDL_INIT_AUDIO) {
        audioPlaying = false;
        SDL_CloseAudio();
        programCallback = nullptr;
    }
    SDL_QuitSubSystem(flags);
}

} // extern "C"

// The program's own main, renamed by the platform header, runs inside this one: a page has no
// process whose end it could watch, so it is told.
int main() {
    const int status = webProgramMain();
    EM_ASM({
        if (Module.onProgramEnd)
            Module.onProgramEnd($0);
    }, status);
    return status;
}

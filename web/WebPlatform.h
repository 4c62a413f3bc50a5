// What the browser needs that the desktop program gets from its system libraries. Every source
// file of the web build is compiled with this header included first (-include), so the show's
// own files stay exactly as they are on the desktop: the calls that Emscripten's SDL 1.2 and its
// OpenGL emulation lack or get wrong are routed to the replacements below.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL/SDL.h>

#ifdef __cplusplus
extern "C" {
#endif

// OpenGL: attribute stack, element drawing with any primitive and index type, GLU's two calls.
void webPushAttrib(GLbitfield mask);
void webPopAttrib(void);
void webEnable(GLenum capability);
void webDisable(GLenum capability);
void webBlendFunc(GLenum source, GLenum destination);
void webClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void webDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices);
void webPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);
void webLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
               GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ);

// SDL: windows, presenting (where the blocking loops give the browser its turn) and audio.
SDL_Surface* webSetVideoMode(int width, int height, int bitsPerPixel, Uint32 flags);
int webFlip(SDL_Surface* screen);
int webLockSurface(SDL_Surface* surface);
void webUnlockSurface(SDL_Surface* surface);
void webSwapBuffers(void);
int webOpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained);
void webPauseAudio(int pauseOn);
void webQuitSubSystem(Uint32 flags);

#ifdef __cplusplus
}
#endif

// The program's entry, which the platform's own main calls (as SDLmain does on Windows).
int webProgramMain();

#ifndef GLIMMERWICK_WEB_PLATFORM_IMPLEMENTATION
#define main webProgramMain
#define glPushAttrib webPushAttrib
#define glPopAttrib webPopAttrib
#define glEnable webEnable
#define glDisable webDisable
#define glBlendFunc webBlendFunc
#define glClearColor webClearColor
#define glDrawElements webDrawElements
#define gluPerspective webPerspective
#define gluLookAt webLookAt
#define SDL_SetVideoMode webSetVideoMode
#define SDL_Flip webFlip
#define SDL_LockSurface webLockSurface
#define SDL_UnlockSurface webUnlockSurface
#define SDL_GL_SwapBuffers webSwapBuffers
#define SDL_OpenAudio webOpenAudio
#define SDL_PauseAudio webPauseAudio
#define SDL_QuitSubSystem webQuitSubSystem
#endif

/*
 * Runs SimApp in an SDL window. runWindow creates the window, the renderer and a 640 x 1136
 * streaming texture, then loops: it turns SDL events into TouchDriver gestures and app calls, runs
 * the main RunLoop until idle, snapshots the app window at scale 2, draws the cues over it,
 * uploads and presents it, then waits for the next frame or timer. fingerDown keeps each touch
 * down, move and up in order, and a touch still held when the loop ends is cancelled.
 */
#include "simulator/sim_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "simulator/sim_cues.h"

namespace hesha::sim {

namespace {

constexpr int kPixelWidth = 640;
constexpr int kPixelHeight = 1136;
constexpr double kScale = 2;
constexpr Uint32 kFrameMs = 16;

// The largest window of the screen's shape that the display holds.
void fittedWindowSize(int& width, int& height) {
  width = kPixelWidth;
  height = kPixelHeight;
  SDL_Rect usable;
  // If the display bounds cannot be read, the window keeps the full pixel size.
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
  // The fit never enlarges. For a usable area of 1920 x 1040: (1040 - 40) / 1136 ≈ 0.88 and 1920 /
  // 640 = 3, so fit ≈ 0.88 and the window is about 563 x 1000.
  double fit = std::min({1.0, (usable.h - 40) / double(kPixelHeight), usable.w / double(kPixelWidth)});
  width = int(kPixelWidth * fit);
  height = int(kPixelHeight * fit);
}

// Halves pixel coordinates into points; for example, (300, 600) becomes (150, 300).
platform::base::Point toPoint(int x, int y) { return {x / kScale, y / kScale}; }

}  // namespace

bool displayAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x11 && *x11) || (wayland && *wayland);
}

int runWindow(SimApp& app) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "hesha-sim: no window: %s\n", SDL_GetError());
    return 1;
  }
  int width = 0, height = 0;
  fittedWindowSize(width, height);
  SDL_Window* window = SDL_CreateWindow("悦程禾沙 — hesha", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                        height, SDL_WINDOW_RESIZABLE);
  // Each object is created only if the one before it exists, so the single check below covers all
  // three, and the cleanup destroys only what was made.
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                      kPixelWidth, kPixelHeight)
                                  : nullptr;
  if (!texture) {
    std::fprintf(stderr, "hesha-sim: no window: %s\n", SDL_GetError());
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  // Mouse positions arrive in the screen's pixels whatever the window's size.
  SDL_RenderSetLogicalSize(renderer, kPixelWidth, kPixelHeight);
  SDL_StartTextInput();
  std::printf(
      "hesha-sim: the city server listens on 127.0.0.1:%d\n"
      "  its mail (password recovery codes) goes to %s\n"
      "  mouse: finger (hold for a long press), wheel: pinch   keys: type into the focused field\n"
      "  F1 background   F2 foreground   F3 push message   Esc quit\n",
      app.serverPort(), app.mailboxFile().string().c_str());
  std::fflush(stdout);

  platform::ui::TouchDriver finger(app.window());
  bool fingerDown = false;
  // Starts at the screen centre, so a wheel pinch before any mouse motion is centred there.
  int pointerX = kPixelWidth / 2, pointerY = kPixelHeight / 2;
  bool running = true;
  while (running) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          running = false;
          break;
        case SDL_MOUSEBUTTONDOWN:
          // Only the left button starts a touch, and a second press while one is held is ignored,
          // so touches never nest.
          if (event.button.button == SDL_BUTTON_LEFT && !fingerDown) {
            fingerDown = true;
            finger.touchDown(toPoint(event.button.x, event.button.y));
          }
          break;
        case SDL_MOUSEMOTION:
          pointerX = event.motion.x;
          pointerY = event.motion.y;
          if (fingerDown) finger.touchMove(toPoint(event.motion.x, event.motion.y));
          break;
        case SDL_MOUSEWHEEL:
          // Each notch is two fingers spreading (up) or pinching (down) by a quarter at the pointer.
          if (!fingerDown && event.wheel.y != 0) {
            int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            // The span goes from 100 to 100 × 1.25^notches; two notches up give 156.25, and one
            // notch down gives 80.
            finger.pinch(toPoint(pointerX, pointerY), 100, 100 * std::pow(1.25, notches), 4, 0.05);
          }
          break;
        case SDL_MOUSEBUTTONUP:
          if (event.button.button == SDL_BUTTON_LEFT && fingerDown) {
            fingerDown = false;
            // Moves to the release point first, so the touch ends where the button came up even if
            // no motion event reported it.
            finger.touchMove(toPoint(event.button.x, event.button.y));
            finger.touchUp();
          }
          break;
        case SDL_TEXTINPUT:
          finger.type(event.text.text);
          break;
        case SDL_KEYDOWN:
          switch (event.key.keysym.sym) {
            case SDLK_ESCAPE:
              running = false;
              break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
              finger.returnKey();
              break;
            case SDLK_BACKSPACE:
              finger.backspace();
              break;
            case SDLK_F1:
              app.enterBackground();
              break;
            case SDLK_F2:
              app.enterForeground();
              break;
            case SDLK_F3:
              app.injectPush();
              break;
            default:
              break;
          }
          break;
        default:
          break;
      }
    }
    // Pending main-loop work runs before the snapshot, so the frame shows the effect of the events
    // just delivered.
    platform::base::RunLoop::main().runUntilIdle();

    auto frame = platform::ui::snapshot(*app.window(), kScale);
    // A snapshot of any other size is skipped, and the texture keeps and presents the previous
    // frame.
    if (frame && frame->pixelWidth() == kPixelWidth && frame->pixelHeight() == kPixelHeight) {
      bool background = platform::ui::Application::shared().state() == platform::ui::ApplicationState::Background;
      drawCues(*frame, app.cuesAt(platform::base::clock().now()), background);
      SDL_UpdateTexture(texture, nullptr, frame->data(), frame->stride());
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);

    // Sleep until the next frame or the next timer, whichever comes first.
    double untilTimer = platform::base::RunLoop::main().secondsToNextTimer();
    Uint32 wait = kFrameMs;
    // A timer due in 0.005 s cuts the wait to 5 ms; one under a millisecond truncates to 0, and
    // the loop does not sleep.
    if (untilTimer >= 0) wait = std::min<Uint32>(wait, Uint32(untilTimer * 1000));
    // With a null event, SDL returns as soon as input arrives, so a new event is not held back for
    // the full wait.
    if (wait > 0) SDL_WaitEventTimeout(nullptr, int(wait));
  }

  // A touch still held at quit is cancelled, so the app is not left with an unfinished touch.
  if (fingerDown) finger.touchCancel();
  SDL_StopTextInput();
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

}  // namespace hesha::sim

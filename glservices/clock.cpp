#include "glservices/clock.h"

#include "platform/platform.h"

namespace {
// Readings are unsigned, so one of 2^31 ms or more stays positive.
double Now() { return static_cast<double>(PlatformMilliseconds()); }
}  // namespace

void CLOCK::Reset() { startTime = Now(); }

double CLOCK::GetTime() {
    if (isPaused) return pauseTime - startTime;
    return Now() - startTime;
}

void CLOCK::SetTime(double milliseconds) { startTime = (isPaused ? pauseTime : Now()) - milliseconds; }

void CLOCK::Pause() {
    if (isPaused) return;
    isPaused = true;
    pauseTime = Now();
}

void CLOCK::Resume() {
    if (!isPaused) return;
    isPaused = false;
    startTime += Now() - pauseTime;
}

void FRAME_RATE_METER::Update() {
    float t = static_cast<float>(PlatformMilliseconds()) * 0.001f;
    ++framesCounted;
    float elapsed = t - lastUpdateTime;
    // The frame that closes a window of just over a second is counted in it.
    if (elapsed > 1.0f) {
        framesPerSecond = static_cast<float>(framesCounted) / elapsed;
        framesCounted = 0;
        lastUpdateTime = t;
    }
}

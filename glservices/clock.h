// The scene's animation clock and the overlay's frame-rate meter. Both read the platform's
// millisecond counter.
#pragma once

// Milliseconds of animation time that can be paused and resumed: Resume moves time zero forward
// by the length of the pause, so the animation goes on from where it stopped.
class CLOCK {
public:
    CLOCK() { Reset(); }

    // Time zero := now. The paused state is left alone.
    void Reset();
    // Milliseconds since time zero; stands still while paused.
    double GetTime();
    // GetTime := milliseconds, paused or not: time zero goes back from now or from the pause.
    void SetTime(double milliseconds);
    // No effect when already paused.
    void Pause();
    // No effect when not paused.
    void Resume();

    bool isPaused = false;
    double pauseTime = 0;   // timer reading taken by the last Pause
    double startTime = 0;   // timer reading that counts as time zero
};

// Counts frames and, once more than a second has passed, turns them into a frame rate.
class FRAME_RATE_METER {
public:
    // Counts one frame; recomputes framesPerSecond when more than a second has passed.
    void Update();

    float framesPerSecond = 0;  // the figure the overlay shows
    float lastUpdateTime = 0;   // seconds of the timer at the last recomputation
    int framesCounted = 0;      // frames since the last recomputation
};

extern CLOCK demoClock;
extern FRAME_RATE_METER frameRateMeter;

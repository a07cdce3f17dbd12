#pragma once

/** Prints the worst callback in the second after each kind of space change against steady
    playing; the smoke pass only proves that it runs. */
int runTransitionFigures (bool smoke);

/** Prints the time from automating Space or Length to the crossfade that makes it heard. */
int runLatencyFigures();

/*
 * Returns a fixed number by which a caller recognises a bound function.
 */
#include "DelayLoadTestLib.h"

int dlt2_answer(void) { return 42; }

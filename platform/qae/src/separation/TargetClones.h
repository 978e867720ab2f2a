#pragma once
// Several builds of one function, the processor's best picked when the library is
// loaded (an ifunc). QAE_ONE_BUILD keeps the plain build only: the fuzzing build
// instruments every function, the resolvers too, and a resolver runs while the dynamic
// loader is still relocating the library, before the calls it was given can be made.
#ifdef QAE_ONE_BUILD
#define QAE_TARGET_CLONES(...)
#else
#define QAE_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif

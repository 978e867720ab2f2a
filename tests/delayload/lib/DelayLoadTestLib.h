#pragma once
// Two small libraries that the delay-load tests load through trampolines: functions
// with every kind of argument the x86-64 calling convention passes in registers and on
// the stack, and a value that a waiting function can set before anything else runs.
#ifdef __cplusplus
extern "C" {
#endif

// libbvdltest.so
int dlt_add(int a, int b);
double dlt_mix(double a, float b, int c, double d);
// Sum of n ints that follow (a variadic call: %al carries the vector-register count).
long dlt_sum(int n, ...);
// Sum of n doubles that follow.
double dlt_sum_doubles(int n, ...);
// Ten integer and ten floating-point arguments: four of them go on the stack.
double dlt_many(long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8, double d1, double d2,
                double d3, double d4, double d5, double d6, double d7, double d8, double d9, double d10);
void dlt_set_level(int level);
int dlt_level(void);
// Times the library's constructor ran (once).
int dlt_constructed(void);

// libbvdltest2.so
int dlt2_answer(void);

#ifdef __cplusplus
}
#endif

/*
 * Plain arithmetic on the arguments, plus a level and a load count kept in statics, lets a caller
 * read from one returned number whether its arguments arrived and what ran before.
 */
#include "DelayLoadTestLib.h"

#include <stdarg.h>

static int g_level = -1;
static int g_constructed = 0;

/* Runs while the library is being loaded, before a caller can reach its functions, so
   dlt_constructed() already returns 1 on the first call. */
__attribute__((constructor)) static void Construct(void) { ++g_constructed; }

int dlt_add(int a, int b) { return a + b; }

double dlt_mix(double a, float b, int c, double d) { return a * 1000 + b * 100 + c * 10 + d; }

long dlt_sum(int n, ...)
{
    va_list ap;
    va_start(ap, n);
    long sum = 0;
    for (int i = 0; i < n; ++i) sum += va_arg(ap, int);
    va_end(ap);
    return sum;
}

double dlt_sum_doubles(int n, ...)
{
    va_list ap;
    va_start(ap, n);
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += va_arg(ap, double);
    va_end(ap);
    return sum;
}

double dlt_many(long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8, double d1, double d2,
                double d3, double d4, double d5, double d6, double d7, double d8, double d9, double d10)
{
    /* The position is the weight, so swapping two unequal arguments changes the sum: 1 to 8 give
       204. */
    const long ints = a1 * 1 + a2 * 2 + a3 * 3 + a4 * 4 + a5 * 5 + a6 * 6 + a7 * 7 + a8 * 8;
    const double reals = d1 * 1 + d2 * 2 + d3 * 3 + d4 * 4 + d5 * 5 + d6 * 6 + d7 * 7 + d8 * 8 + d9 * 9 + d10 * 10;
    return (double)ints * 1000 + reals;
}

void dlt_set_level(int level) { g_level = level; }

int dlt_level(void) { return g_level; }

int dlt_constructed(void) { return g_constructed; }

/* Linked into the shipped binaries only, which carry libstdc++, libpng and others from Debian's
   static archives (cmake/StaticRuntime.cmake). Both definitions are hidden: they serve this binary
   and replace nothing in the host's process. */
#include <stdint.h>
#include <stdio.h>
#include <sys/random.h>

/* GCC 12's std::random_device, built on glibc 2.36, asks glibc for arc4random, which older glibc
   (Ubuntu 22.04 has 2.35) lacks, so a binary with the static libstdc++ would not load there.
   getrandom has been in glibc since 2.25 and gives the same kernel entropy. */
__attribute__ ((visibility ("hidden"))) uint32_t arc4random (void)
{
    uint32_t value = 0;
    while (getrandom (&value, sizeof value, 0) != (ssize_t) sizeof value)
    {
    }
    return value;
}

/* Debian builds libpng16.a as position-independent executable code: its error printer reads
   glibc's `stderr` by a PC-relative address, which a shared module cannot resolve to a variable
   in another library, and the link fails. A variable of this module's own, pointing at the same
   stream glibc's `stderr` starts as (freopen keeps that stream), is within reach. */
extern FILE _IO_2_1_stderr_;
__attribute__ ((visibility ("hidden"))) FILE* stderr = &_IO_2_1_stderr_;

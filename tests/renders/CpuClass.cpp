// Prints the instruction set that a render's last bits follow on this processor, decided as the
// built code decides it at load time: GCC's clones for x86-64-v3 or for the baseline (the
// resolvers ask this same question), and FFTW's AVX code where the processor has AVX.
#include <cstdio>

int main()
{
    __builtin_cpu_init();
    std::puts (__builtin_cpu_supports ("x86-64-v3") ? "x86-64-v3" : __builtin_cpu_supports ("avx") ? "x86-64-avx" : "x86-64");
    return 0;
}

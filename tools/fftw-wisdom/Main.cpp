// tarnhollow-fftw-wisdom: measures the convolution engine's four-step FFTW plans on this machine
// and writes them as the wisdom the plug-in carries (source/convolution/CarriedWisdom.cpp).
//
// Run it on an otherwise idle machine with AVX, then rebuild and re-measure the callgrind tables:
//     build/tools/fftw-wisdom/tarnhollow-fftw-wisdom source/convolution/CarriedWisdom.cpp
#include "FftPlans.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main (int argc, char* argv[])
{
    if (argc != 2 || std::string (argv[1]) == "--help")
    {
        std::cerr << "usage: tarnhollow-fftw-wisdom CarriedWisdom.cpp\n";
        return 2;
    }

    const auto wisdom = tarnhollow::convolution::measureSplitWisdom();

    if (wisdom.empty() || wisdom.find (")wisdom\"") != std::string::npos)
    {
        std::cerr << "tarnhollow-fftw-wisdom: FFTW gave no usable wisdom\n";
        return 1;
    }

    const std::string target = argv[1], temporary = target + ".new";
    {
        std::ofstream out (temporary);
        out << "// FFTW's wisdom for the convolution engine's four-step plans, measured once by\n"
               "// tools/fftw-wisdom (see FftPlans.cpp for why the plans are carried). Generated: do not edit.\n"
               "#include \"FftPlans.h\"\n\n"
               "namespace tarnhollow::convolution\n{\n"
               "const char* const carriedFftwWisdom = R\"wisdom("
            << wisdom << ")wisdom\";\n}\n";

        if (! out.flush())
        {
            std::cerr << "tarnhollow-fftw-wisdom: cannot write " << temporary << "\n";
            return 1;
        }
    }

    if (std::rename (temporary.c_str(), target.c_str()) != 0)
    {
        std::cerr << "tarnhollow-fftw-wisdom: cannot replace " << target << "\n";
        return 1;
    }

    std::cout << "wrote " << target << " (" << wisdom.size() << " characters of wisdom)\n";
    return 0;
}

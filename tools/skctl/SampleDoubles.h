#pragma once
// What skctl's environment tells the sample doubles, judged by their own tables: the sample client
// inherits skctl's environment (the library passes it on), and the sample device manager reads that
// of the process that loads it, skctl's. A value a double does not know makes it refuse to run.
#include <string>

namespace skctl {

// One double as the environment tells it. Texts are UTF-8.
struct DoubleInstructions {
    std::string variable;  // the variable at fault or, when all is known, the first one set; "" when none is set
    std::string problem;   // the double's own account of what it does not know; "" when it knows it all
    std::string told;      // what it is told to do, when it knows it all
};

DoubleInstructions SampleClientInstructions();
DoubleInstructions SampleDeviceManagerInstructions();

}  // namespace skctl

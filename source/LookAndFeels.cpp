#include "LookAndFeels.h"

#include "printing/pagedevice/printer.h"

#include "reports/help.h"

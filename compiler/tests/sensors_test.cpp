#include "compiler/sensors.h"

#include "testsupport.h"

#include <gtest/gtest.h>

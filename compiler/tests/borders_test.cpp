#include "compiler/borders.h"

#include "testsupport.h"

#include <gtest/gtest.h>

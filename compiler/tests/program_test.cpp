#include "compiler/program.h"

#include "testsupport.h"

#include <gtest/gtest.h>

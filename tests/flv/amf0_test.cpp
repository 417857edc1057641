#include "flv/amf0.h"

#include <gtest/gtest.h>

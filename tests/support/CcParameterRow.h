#pragma once

#include "engine/CcParameterTable.h"

#include <gtest/gtest.h>

/** The table row of a control the test names; a name the table lacks fails the test. */
inline const CcParameterSpec& ccRow (const char* parameterId)
{
    static const CcParameterSpec missing { "", "", 0, false, 0 };
    const auto* spec = findCcParameter (parameterId);
    EXPECT_NE (spec, nullptr) << parameterId;
    return spec != nullptr ? *spec : missing;
}

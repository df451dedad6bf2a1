/*
 * A test macro that runs a statement and reports a failure unless it throws an organizer error of
 * the expected case.
 */
#pragma once
// Expects a statement to throw the organizer error of the given case.

#include "Notes/Organizer/OrganizerError.h"

#include <gtest/gtest.h>

// Pass the bare case name, since the macro adds the scope itself. Failures are non-fatal, and an
// exception of another type passes through uncaught.
#define EXPECT_ORGANIZER_ERROR(statement, expected)                                             \
    do {                                                                                        \
        try {                                                                                   \
            statement;                                                                          \
            ADD_FAILURE() << "no OrganizerError thrown";                                        \
        } catch (const ::vantel::OrganizerError& error) {                                       \
            EXPECT_EQ(error.which(), ::vantel::OrganizerError::Case::expected) << error.what(); \
        }                                                                                       \
    } while (0)

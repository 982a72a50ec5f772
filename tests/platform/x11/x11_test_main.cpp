// SPDX-License-Identifier: GPL-3.0-or-later
// The tests of keys typed into other programs run on an X server with a
// window manager of their own.
#include "typing_fixture.h"

int main(int argc, char** argv)
{
    return karvel::testing::runUnderX11(argc, argv, karvel::testing::session);
}

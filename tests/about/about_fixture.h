// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "about/about_box.h"
#include "about/store_file.h"
#include "support/scripted_message_box.h"
#include "support/stand_ins.h"

namespace karvel::testing {

// The About box over stand-ins of its services, and a folder for files.
class AboutFixture : public ::testing::Test {
public:
    std::filesystem::path path(const std::string& name) const
    {
        return std::filesystem::path(dir_.path().toStdString()) / name;
    }

    ScriptedMessageBox messages;
    RecordingProgram program;
    about::StoreInMemory store{about::StoreFile{}};
    RecordingStarter programs;
    about::AboutBox about{about::AboutServices{messages, store, programs, program}};

private:
    QTemporaryDir dir_;
};

} // namespace karvel::testing

#pragma once

#include "qt_test_files.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QString>

// A GoogleTest fixture for Qt code: a fresh temporary folder, its files named as Qt names them.
class InTempFolder : public testing::Test {
protected:
    // The folder itself for an empty name.
    QString path(const QString& name = {}) const {
        const QString folder = QString::fromStdU16String(_temp.path().generic_u16string());
        return name.isEmpty() ? folder : folder + u'/' + name;
    }

    TempFolder _temp;
};

// Numbers typed into the dialogs' fields.
#include "girovan/dialogs/dialogfixture.h"

#include "girovan/dialogs/fieldconv.h"

#include <cmath>
#include <stdexcept>

namespace {

using namespace girovan;

// Checks that field text converts to the exact number or fails with a message quoting the text and
// the field's caption, and that numbers formatted by the program convert back unchanged.
struct DoubleCase {
    const char* text;
    double value;  // NaN: not a number
};

TEST(FieldConv, FloatingPointFields) {
    // Outer blanks are ignored and a comma is accepted as a thousands separator, so "1,234.5" is
    // 1234.5 but "1,5" fails. The words nan and inf are refused too.
    const DoubleCase cases[] = {
        {"4", 4.0},          {"0.1", 0.1}, {" 2.5 ", 2.5}, {"-1.25", -1.25}, {"1e3", 1000.0},
        {"1,234.5", 1234.5}, {"1,5", NAN}, {"abc", NAN},   {"", NAN},        {"1.2.3", NAN},
        {"nan", NAN},        {"inf", NAN}, {"4 A", NAN},
    };
    QLineEdit field;
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(c.text);
        field.setText(QString::fromUtf8(c.text));
        // NaN never equals itself, so the failure marker needs isnan.
        if (std::isnan(c.value)) {
            try {
                FieldToDouble(field, "b (angs)");
                ADD_FAILURE() << "converted";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()),
                          "'" + std::string(c.text) + "' is not a valid floating point value for \"b (angs)\"");
            }
        } else {
            EXPECT_EQ(FieldToDouble(field, "b (angs)"), c.value);
        }
    }
}

TEST(FieldConv, IntegerFields) {
    QLineEdit field;
    for (const auto& [text, value] : {std::pair{"3", 3}, {"-2", -2}, {" 7", 7}, {"0", 0}}) {
        field.setText(QString::fromUtf8(text));
        EXPECT_EQ(FieldToInt(field, "U"), value) << text;
    }
    // No rounding or wrapping: "1.5" is refused, and so is 99999999999, which is beyond a 32-bit
    // int.
    for (const char* text : {"1.5", "x", "", "99999999999"}) {
        field.setText(QString::fromUtf8(text));
        EXPECT_THROW(
            {
                try {
                    FieldToInt(field, "U");
                } catch (const std::runtime_error& e) {
                    EXPECT_EQ(std::string(e.what()),
                              "'" + std::string(text) + "' is not a valid integer value for \"U\"");
                    // Rethrown after the message check so that EXPECT_THROW still sees the
                    // exception.
                    throw;
                }
            },
            std::runtime_error)
            << text;
    }
}

TEST(FieldConv, NumbersWrittenByTheProgramReadBack) {
    const NumberLocale locale = GuiNumberLocale();
    EXPECT_EQ(locale.decimal, ".");
    // These values fit in 15 digits and four decimals, so exact equality is fair.
    for (double value : {1234567.125, -0.5, 90.0}) EXPECT_EQ(TextToDouble(NumberText(value, 15, 4), "x"), value);
    EXPECT_EQ(GeneralText(std::sqrt(M_PI)), "1.77245385090552");
}

}  // namespace

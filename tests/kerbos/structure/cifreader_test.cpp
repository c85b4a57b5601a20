/*
 * Checks how CIF text becomes structure data, stage by stage: choosing one data block, cutting its
 * text into tokens, reading numbers with their uncertainties, and filling the items and rows of a
 * parsed block. Most tests run a table of small inputs, with the table's description as the trace,
 * so a failure names its case. Warnings and the block chooser are process-wide hooks, which the
 * tests install through scoped objects so that one case does not leak into the next. The last
 * tests run the whole path over the shared CIF files and are skipped where those are absent.
 */
#include "kerbos/structure/cifreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "platform/notify/notify.h"
#include "test_paths.h"

namespace {

using namespace kerbos::cif;

// Records every warning shown while it lives.
class RecordedWarnings {
public:
    // The handler checks caption and icon itself, at the moment of the call, so tests compare only
    // the texts. It captures this, so the recorder has to stay at one address for as long as the
    // guard is installed.
    RecordedWarnings()
        : m_guard([this](const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
              EXPECT_EQ(caption, "Kerbos");
              EXPECT_EQ(icon, platform::NotifyIcon::Warning);
              m_texts.push_back(text);
          }) {}
    const std::vector<std::string>& texts() const { return m_texts; }

private:
    std::vector<std::string> m_texts;
    // Declared after m_texts on purpose: members are destroyed in reverse order, so the guard goes
    // first and no handler can be left pushing into a destroyed vector.
    platform::ScopedNotifyHandler m_guard;
};

// A text without a heading is reported as a non-fatal failure and yields an empty block, so the
// calling test carries on and its own checks fail too instead of dereferencing an empty optional.
CifDataBlock Parse(std::string text) {
    std::optional<CifDataBlock> block = ParseCifDataBlock(std::move(text));
    EXPECT_TRUE(block.has_value());
    return block.value_or(CifDataBlock{});
}

// ------------------------------------------------------------------------------ block choice

constexpr const char* kNoAtoms = "data_meta\n_journal_year 1999\n";
constexpr const char* kFirst = "data_first\nloop_\n_atom_site_label\n_atom_site_fract_x\nA 0\n";
// The quoted value contains "data_" in the middle of a line, which must not open a third block.
// Its loop also puts two tags on one line, so atom sites have to be found without relying on one
// tag per line.
constexpr const char* kSecond =
    "data_second\n_x 'data_inside a value'\nloop_\n_atom_site_label _atom_site_fract_x\nB 0\n";

// Covers who decides between blocks: one candidate is taken without asking, an explicit name
// bypasses the chooser, and several candidates need the chooser. Refusals by the chooser stay
// silent, while the other failures in the table give exactly one warning.
TEST(CifBlockChoice, PicksOrRefusesBlocksWithAtomSites) {
    // Has to differ from the answers under test: -1 stands for cancelling and 2 is an index just
    // past two blocks, so neither can also mean that no chooser is installed.
    constexpr int kNoChooser = -100;
    struct Case {
        const char* what;
        std::string contents;
        std::optional<std::string_view> blockName;
        int chooserAnswer;    // kNoChooser: none installed
        const char* chosen;   // nullptr: fails
        const char* warning;  // nullptr: none
        int chooserCalls;
    };
    // Both the warnings and the chooser list only blocks with atom sites: asking for "meta" fails
    // although that heading exists, and the message offers "first" alone. A heading may follow
    // blanks and ends at the next blank, so "  data_x tail" is named "x", but "#data_x" and
    // ";data_y" are not headings.
    const Case cases[] = {
        {"only block lacks atom sites", kNoAtoms, {}, 0, nullptr, "CIF contains no data_ blocks", 0},
        {"block without atom sites is skipped unasked", std::string(kNoAtoms) + kFirst, {}, 0, "first", nullptr, 0},
        {"two crystals and no chooser",
         std::string(kFirst) + kSecond,
         {},
         kNoChooser,
         nullptr,
         "CIF contains multiple crystals: first, second",
         0},
        {"chooser picks the second", std::string(kFirst) + kSecond, {}, 1, "second", nullptr, 1},
        {"chooser cancels", std::string(kFirst) + kSecond, {}, -1, nullptr, nullptr, 1},
        {"chooser answers out of range", std::string(kFirst) + kSecond, {}, 2, nullptr, nullptr, 1},
        {"explicit name needs no chooser", std::string(kFirst) + kSecond, "second", kNoChooser, "second", nullptr, 0},
        {"explicit name that is missing", std::string(kFirst) + kSecond, "third", 0, nullptr,
         "CIF contains no data block \"third\" with atom sites; blocks with atom sites: first, second", 0},
        {"explicit name of a block without atom sites", std::string(kNoAtoms) + kFirst, "meta", 0, nullptr,
         "CIF contains no data block \"meta\" with atom sites; blocks with atom sites: first", 0},
        {"heading after another character is no heading",
         "#data_x\n_atom_site_fract_x\n;data_y\n",
         {},
         0,
         nullptr,
         "CIF contains no data_ blocks",
         0},
        {"heading after a space", "  data_x tail\n_atom_site_fract_x\n", {}, 0, "x", nullptr, 0},
        {"empty file", "", {}, 0, nullptr, "CIF contains no data_ blocks", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedWarnings warnings;
        int calls = 0;
        std::vector<std::string> offered;
        // An empty function stands for having no chooser. The lambda refers to calls, offered and
        // c, all declared earlier in the same scope or outside it, so they outlive the chooser.
        ScopedCifBlockChooser chooser(c.chooserAnswer == kNoChooser ? CifBlockChooser()
                                                                    : [&](const std::vector<std::string>& names) {
                                                                          ++calls;
                                                                          offered = names;
                                                                          return c.chooserAnswer;
                                                                      });
        const std::optional<CifBlockText> block = SelectCifBlock(c.contents, c.blockName);
        // A mismatch here ends the whole test, not just this case, because the checks below depend
        // on the outcome.
        ASSERT_EQ(block.has_value(), c.chosen != nullptr);
        if (block) {
            EXPECT_EQ(block->name, c.chosen);
        }
        ASSERT_EQ(warnings.texts().size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_EQ(warnings.texts()[0], c.warning);
        }
        EXPECT_EQ(calls, c.chooserCalls);
        // Each case that reaches the chooser uses kFirst followed by kSecond, so one expected
        // list, in file order, serves them all.
        if (calls) {
            EXPECT_EQ(offered, (std::vector<std::string>{"first", "second"}));
        }
    }
}

TEST(CifBlockChoice, BlockTextIsTrimmedLinesEndingInLineFeeds) {
    // Traced through: the text before data_a is dropped, each kept line loses its outer blanks and
    // CR, blank lines vanish, and the block stops before data_b. The two blanks inside "_x  y"
    // survive because only line ends are trimmed.
    const std::string contents =
        "junk before\r\ndata_a\r\n  _atom_site_fract_x 0.5 \r\n\r\n\t \r\n\t_x  y\t\r\ndata_b\r\nlast";
    const std::optional<CifBlockText> block = SelectCifBlock(contents);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->name, "a");
    EXPECT_EQ(block->text, "data_a\n_atom_site_fract_x 0.5\n_x  y\n");
}

TEST(CifBlockChoice, SummariesTellBlocksNamedAlikeApart) {
    const std::string contents =
        "data_global\n_chemical_formula_sum 'O2 Si'\n_cell_length_a 4.91\n_cell_length_b 4.91\n"
        "_cell_length_c 5.40\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n"
        "_symmetry_space_group_name_H-M 'P 32 2 1'\nloop_\n_atom_site_label\n_atom_site_fract_x\nSi1 0.47\n"
        "data_notes\n_chemical_formula_sum 'X'\n"  // no atom sites: not offered
        "data_global\n_chemical_formula_sum\n\"Ge O2\"\n_cell_length_a 5.0(1)\n"
        "_space_group_name_H-M_alt 'P 31 2 1'\n_symmetry_space_group_name_H-M 'P 1'\n"
        "loop_\n_atom_site_label\n_atom_site_fract_x\nGe1 0.5\n";
    // Three headings but two summaries: the notes block has a formula and no atom sites. Indices
    // into this list therefore match the chooser's answers, not the position of a heading in the
    // file.
    const std::vector<CifBlockSummary> blocks = SummariseCifBlocks(contents);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].name, "global");
    EXPECT_EQ(blocks[0].formula, "O2 Si");
    // The cell is the written texts of the three lengths and then the three angles, joined by
    // single blanks. Nothing is converted to a number, so "5.40" keeps its last zero and "5.0(1)"
    // its uncertainty.
    EXPECT_EQ(blocks[0].cell, "4.91 4.91 5.40 90 90 120");
    EXPECT_EQ(blocks[0].spaceGroup, "P 32 2 1");
    EXPECT_EQ(blocks[1].formula, "Ge O2") << "a value on the line after its tag";
    EXPECT_EQ(blocks[1].cell, "5.0(1)") << "only the items written";
    EXPECT_EQ(blocks[1].spaceGroup, "P 31 2 1") << "the current item before the older one";

    // The chooser sees them while it runs, and only then.
    std::vector<std::string> seen;
    {
        const ScopedCifBlockChooser chooser([&seen](const std::vector<std::string>& names) {
            const std::vector<CifBlockSummary>* now = BlocksBeingChosen();
            // A fatal assertion would not compile here, since it returns without a value and this
            // lambda returns an int. Hence the separate null test before the pointer is used.
            EXPECT_NE(now, nullptr);
            if (now != nullptr && now->size() == names.size())
                for (const CifBlockSummary& block : *now) seen.push_back(block.formula);
            return 1;
        });
        const std::optional<CifBlockText> block = SelectCifBlock(contents);
        ASSERT_TRUE(block);
        // Both candidates are called "global", so the name cannot show which one was returned; the
        // Ge1 site occurs only in the second.
        EXPECT_NE(block->text.find("Ge1"), std::string::npos);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"O2 Si", "Ge O2"}));
    EXPECT_EQ(BlocksBeingChosen(), nullptr);
}

// A file that cannot be read is told apart from one without blocks: the latter warns, as the
// empty-file case above shows, while this one returns nothing and leaves reporting to the caller.
TEST(CifBlockChoice, UnreadableFileFailsWithoutMessage) {
    RecordedWarnings warnings;
    EXPECT_FALSE(SelectCifBlockFromFile("/nonexistent/dir/x.cif"));
    EXPECT_FALSE(SelectCifBlockFromFile(KERBOS_TEST_DATA_DIR));  // a directory
    EXPECT_TRUE(warnings.texts().empty());
}

// ------------------------------------------------------------------------------------ tokens

TEST(CifTokenizer, CutsTextIntoCodedTokens) {
    using C = CifTokenCode;
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::pair<C, std::string>> tokens;  // up to and excluding the final End
    };
    // Values come without their markers: tags lose the underscore, and quoted values and text
    // fields lose their delimiters and outer blanks. In the case of keywords inside words, the cut
    // is counted from the start of the word by the keyword's length: "dodata_x" loses five
    // characters and gives "a_x", and "gglobal_z" loses seven and gives "_z". Keywords are matched
    // in lower case, so "Data_x" is a value.
    const Case cases[] = {
        {"heading, tag, value",
         "data_cell\n_cell_length_a 5.43\n",
         {{C::DataBlock, "cell"}, {C::Tag, "cell_length_a"}, {C::Value, "5.43"}}},
        {"tags keep their case", "_CELL_Length_A\n", {{C::Tag, "CELL_Length_A"}}},
        {"backslash keeps a quote inside and stays",
         "_t 'O\\'Neil' x\n",
         {{C::Tag, "t"}, {C::Value, "O\\'Neil"}, {C::Value, "x"}}},
        {"a quote ends a value with no blank after it",
         "'Men'shikov Y\n",
         {{C::Value, "Men"}, {C::Value, "shikov"}, {C::Value, "Y"}}},
        {"other quotes inside double quotes", "\"a 'b' c\"\n", {{C::Value, "a 'b' c"}}},
        {"blanks inside quotes trimmed, two characters are empty",
         "' a ' '' 'x'\n",
         {{C::Value, "a"}, {C::Value, ""}, {C::Value, "x"}}},
        {"text field around one line",
         "_t\n;\n  line one  \n;\n_u v\n",
         {{C::Tag, "t"}, {C::Value, "line one"}, {C::Tag, "u"}, {C::Value, "v"}}},
        {"text field keeps inner line feeds", "_t\n;first\nsecond\n;\n", {{C::Tag, "t"}, {C::Value, "first\nsecond"}}},
        {"semicolon away from line start is a bare word", "_t ;abc;\n", {{C::Tag, "t"}, {C::Value, "abc"}}},
        {"unclosed text field ends the tokens", "_t\n;abc\n_u v\n", {{C::Tag, "t"}}},
        {"unclosed quote takes the rest of the text", "_t 'abc def", {{C::Tag, "t"}, {C::Value, "abc de"}}},
        {"comment up to the line feed", "# note\n_t v\n", {{C::Comment, " note"}, {C::Tag, "t"}, {C::Value, "v"}}},
        {"_eof ends the tokens", "_a b\n_eof\n_c d\n", {{C::Tag, "a"}, {C::Value, "b"}}},
        {"bare word reaching the end is dropped", "_a b", {{C::Tag, "a"}}},
        {"loop_ and global_ with their trailing text",
         "loop_ loop_x global_ global_y\n",
         {{C::Loop, ""}, {C::Loop, "x"}, {C::Global, ""}, {C::Global, "y"}}},
        {"keywords found anywhere in d, g, l words",
         "dodata_x lxloop_ gglobal_z\n",
         {{C::DataBlock, "a_x"}, {C::Loop, "p_"}, {C::Global, "_z"}}},
        {"other words are values",
         "save_a stop_ dummy Data_x 'data_q'\n",
         {{C::Value, "save_a"}, {C::Value, "stop_"}, {C::Value, "dummy"}, {C::Value, "Data_x"}, {C::Value, "data_q"}}},
        {"only blanks", " \t\r\n ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CifTokenizer tokenizer(c.input);
        std::vector<std::pair<C, std::string>> got;
        // The cap turns a tokenizer that never reaches End into a failed comparison instead of a
        // hang. It is far above the longest list expected here, five tokens.
        for (CifToken t = tokenizer.Next(); t.code != C::End && got.size() < 50; t = tokenizer.Next())
            got.emplace_back(t.code, t.value);
        EXPECT_EQ(got, c.tokens);
        // End must repeat when asked for again, since a parser may look ahead more than once.
        // Inputs with _eof are left out, so nothing is fixed here about calls made after that
        // marker.
        if (c.input.find("_eof") == std::string::npos) {
            EXPECT_EQ(tokenizer.Next().code, C::End);
        }
    }
}

// The writer's form for texts a plain text field would change (cifwriter.h): every line after
// the first carries the prefix, which the reader removes; nothing is trimmed.
TEST(CifTokenizer, TextFieldInThePrefixProtocolGivesItsTextExactly) {
    struct Case {
        const char* what;
        std::string field;  // from the opening ';' to the closing one
        std::string text;
    };
    // In the first case the prefix keeps ";semicolon" from closing the field, because the line
    // really starts with ">". In the folding case the header's two backslashes switch on both
    // prefix and folding: "ab \" joins "cd\\", whose last backslash joins the empty line after it,
    // leaving "ab cd\". A text that ends in a backslash thus survives folding.
    const Case cases[] = {
        {"prefix", ";>\\\n>  indented\n>\n>;semicolon\n> trailing \n;", "  indented\n\n;semicolon\n trailing "},
        {"a prefix of several characters", ";PRE\\\nPREx\nPREy\n;", "x\ny"},
        {"no line after the first: empty", ";>\\\n;", ""},
        {"folding joins a line that ends in a backslash", ";>\\\\\n>ab \\\n>cd\\\\\n>\n;", "ab cd\\"},
        {"blanks after the fold mark", ";>\\\\  \n>a\\  \n>b\n;", "ab"},
        {"CR LF line ends", ";>\\\r\n>a\r\n>b\r\n;", "a\nb"},
        // Not the protocol: read as any text field, trimmed.
        {"a line without the prefix", ";>\\\n>a\nb\n;", ">\\\n>a\nb"},
        {"no prefix (line folding alone is not read)", ";\\\na\\\nb\n;", "\\\na\\\nb"},
        {"a backslash inside the prefix", ";a\\b\\\na\\bx\n;", "a\\b\\\na\\bx"},
        {"no backslash after the prefix", ";>\n>a\n;", ">\n>a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The field sits between two tags so that the last check can show the tokenizer resumed
        // right after the closing semicolon, neither swallowing the next item nor splitting the
        // field.
        CifTokenizer tokenizer("_t\n" + c.field + "\n_u v\n");
        EXPECT_EQ(tokenizer.Next().value, "t");
        const CifToken field = tokenizer.Next();
        EXPECT_EQ(field.code, CifTokenCode::Value);
        EXPECT_EQ(field.value, c.text);
        EXPECT_EQ(tokenizer.Next().value, "u");
    }
    CifTokenizer bare("_t ;a\\b\\\n");
    bare.Next();
    EXPECT_EQ(bare.Next().value, "a\\b") << "a semicolon word away from the line start stays a bare word";
}

// ----------------------------------------------------------------------------------- numbers

TEST(CifNumbers, ValueAndUncertainty) {
    struct Case {
        const char* text;
        double value;
        double su;
    };
    // The bracketed digits count in units of the last written decimal, scaled by the exponent.
    // "5.4307(2)" has four decimals, so 2 becomes 0.0002; "1.5E2(3)" has one decimal and exponent
    // 2, so 3 becomes 3 * 10^(2-1) = 30. Overflow is clamped to the largest double, underflow
    // gives 0, and "." and "?" read as 0, whereas text without a number gives the two marker
    // constants.
    const Case cases[] = {
        {"5.4307(2)", 5.4307, 0.0002},
        {"12(3)", 12, 3},
        {"1.5e-3(2)", 0.0015, 0.0002},
        {"1.5E2(3)", 150, 30},
        {"2e3(1)", 2000, 1000},
        {"-0.512(14)", -0.512, 0.014},
        {"0.25", 0.25, 0},
        {"+1.5", 1.5, 0},
        {".", 0, 0},
        {"?", 0, 0},
        {"x5.4(2)", 5.4, 0.2},         // the mantissa starts at the first number character
        {"5.4307(2", 5.4307, 0.0002},  // unclosed bracket
        {"abc", kNotANumberValue, kNotANumberSu},
        {"", kNotANumberValue, kNotANumberSu},
        {"x0.5", 0, 0},  // no leading number
        {"1e999999", DBL_MAX, 0},
        {"-1e999999", -DBL_MAX, 0},
        {"1e-999999", 0, 0},
        {"1.0(99999999999999999999)", 1, 1e19},
        {"1(9e999)", 1, 9},
        {"1e400(5)", DBL_MAX, DBL_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ValueWithSu v = ParseValueWithSu(c.text);
        // The marker constants are compared like any other number, so they must be ordinary
        // doubles: a real NaN is unequal to itself and would fail this check.
        EXPECT_DOUBLE_EQ(v.value, c.value);
        EXPECT_DOUBLE_EQ(v.su, c.su);
    }
    // 400 nines overflow a double, but with no decimals and no exponent the uncertainty's scale is
    // still 1, so it stays 3 and is not clamped along with the value.
    EXPECT_DOUBLE_EQ(ParseValueWithSu(std::string(400, '9') + "(3)").su, 3);
    // 100001 decimals put the uncertainty near 10^-100001, far below the smallest double, so it
    // must come out as exactly zero.
    EXPECT_EQ(ParseValueWithSu("1." + std::string(100000, '0') + "1(3)").su, 0.0);
    // Leading blanks and a sign are accepted and reading stops at the first character that is no
    // digit. The next two checks fix saturation at the 32-bit limit and 0 when there are no
    // digits.
    EXPECT_EQ(ReadDecimalInteger(" -42x"), -42);
    EXPECT_EQ(ReadDecimalInteger("99999999999999999999"), INT32_MAX);
    EXPECT_EQ(ReadDecimalInteger("z"), 0);
}

// ------------------------------------------------------------------------------ parsed block

TEST(CifDataBlockParse, ItemsAreExactCaseAndKeepTheFirstValue) {
    // The two spellings of the length tag are separate items, so the 9 does not count as the first
    // value of the lower-case one. The later 6 is a true duplicate and is ignored.
    const CifDataBlock block = Parse(
        "data_si\n_CELL_LENGTH_A 9\n_cell_length_a 5.4307(2)\n# a comment between items\n_cell_length_a 6\n"
        "_title\n;\n  Silicon\n;\n_empty ''\n");
    EXPECT_EQ(block.name, "si");
    EXPECT_EQ(block.Item("cell_length_a"), "5.4307(2)");
    EXPECT_EQ(block.Item("CELL_LENGTH_A"), "9");
    EXPECT_EQ(block.Item("Cell_Length_A"), "");
    EXPECT_EQ(block.Item("title"), "Silicon");
    // Item gives an empty string both for an absent tag and for an empty value, so only the map
    // can show that the item was stored.
    EXPECT_EQ(block.items.count("empty"), 1u);
    EXPECT_DOUBLE_EQ(ParseValueWithSu(block.Item("cell_length_a")).value, 5.4307);
}

// The block parser is called directly here, without block selection before it, so it has to find
// the heading itself and stop at the next one.
TEST(CifDataBlockParse, TokensBeforeTheHeadingAreSkippedAndOnlyTheFirstBlockIsRead) {
    const CifDataBlock block = Parse("_stray 1\ndata_one\n_a 1\ndata_two\n_b 2\n");
    EXPECT_EQ(block.name, "one");
    EXPECT_EQ(block.Item("a"), "1");
    EXPECT_EQ(block.items.count("stray"), 0u);
    EXPECT_EQ(block.items.count("b"), 0u);
    EXPECT_FALSE(ParseCifDataBlock("_a 1\n# no heading\n"));
}

TEST(CifDataBlockParse, SyntaxErrorStopsSilentlyKeepingWhatWasRead) {
    struct Case {
        const char* what;
        const char* text;
        std::size_t atoms;
        bool hasAfter;
        // False by default because most of these cases stop early; the ones that get through the
        // whole text set it.
        bool reachedEnd = false;
    };
    // Rows are counted by filling the loop's columns in turn: with two columns, "A 0 B 1 C" makes
    // two rows and leaves C over, which is dropped and ends the parse. Whatever was stored before
    // the error stays, so "_after" is present only where it came first or the loop before it was
    // complete. A second heading also leaves reachedEnd false, even when the row before it is
    // complete.
    const Case cases[] = {
        {"last row incomplete at the end", "data_x\nloop_\n_atom_site_label\n_atom_site_fract_x\nA 0\nB 1\nC\n", 2,
         false},
        {"complete last row", "data_x\nloop_\n_atom_site_label\n_atom_site_fract_x\nA 0\nB 1\n", 2, false, true},
        {"incomplete row before a tag", "data_x\nloop_\n_atom_site_label\n_atom_site_fract_x\nA 0\nB\n_after 1\n", 1,
         false},
        {"complete row before a tag", "data_x\nloop_\n_atom_site_label\n_atom_site_fract_x\nA 0\nB 1\n_after 1\n", 2,
         true, true},
        {"complete row before a heading", "data_x\nloop_\n_atom_site_label\n_atom_site_fract_x\nA 0\ndata_y\n", 1,
         false},
        {"value where a tag belongs", "data_x\n_after 1\nstray\nloop_\n_atom_site_label\nA\n", 0, true},
        {"tag without a value", "data_x\n_after\n_next 1\n", 0, false},
        {"loop without tags", "data_x\nloop_\nA\n_after 1\n", 0, false},
        {"unclosed text field after a loop", "data_x\nloop_\n_atom_site_label\nA\nB\n_after\n;text\n", 2, false},
        {"unrecognised loop is read past",
         "data_x\nloop_\n_publ_author_name\n'A' 'B'\nloop_\n_atom_site_label\nA\n_after 2\n", 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CifDataBlock block = Parse(c.text);
        EXPECT_EQ(block.atomSites.size(), c.atoms);
        // Shows how far the parse got: the item is stored only if reading reached it with its
        // value intact.
        EXPECT_EQ(block.items.count("after"), c.hasAfter ? 1u : 0u);
        EXPECT_EQ(block.reachedEnd, c.reachedEnd);
    }
}

// Each row exercises a different source for the displacement parameter: converted from B, given
// directly as U, neither of them, and a negative B.
TEST(CifDataBlockParse, AtomSiteRows) {
    const CifDataBlock block = Parse(
        "data_x\nloop_\n_atom_site_label\n_atom_site_calc_flag\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\n_atom_site_B_iso_or_equiv\n_atom_site_type_symbol\n_atom_site_occupancy\n"
        "_atom_site_thermal_displace_type\n_atom_site_U_iso_or_equiv\n"
        "Na1 d 0.1(2) 0.2 0.3 0.7896(79) Na+ 0.5 Biso ''\n"  // U from B
        "Cl1 d 0 0 0 '' Cl ? Uani 0.025(3)\n"                // U when given
        "O1 d . ? 1/2 '' O '' uiso ''\n"                     // no U, no B; displacement type is case-sensitive
        "O2 d 0 0 0 -1.0(2) O 1 Bovl ''\n");                 // a negative B is not divided
    ASSERT_EQ(block.atomSites.size(), 4u);
    const AtomSiteRow& na = block.atomSites[0];
    EXPECT_EQ(na.label, "Na1");
    EXPECT_EQ(na.typeSymbol, "Na+");
    EXPECT_DOUBLE_EQ(na.x.value, 0.1);
    EXPECT_DOUBLE_EQ(na.x.su, 0.2);
    EXPECT_DOUBLE_EQ(na.z.value, 0.3);
    // Checks the conversion U = B / (8 * pi^2) against a figure worked out by hand: 0.7896 /
    // 78.957 is about 0.0100. The exact check after it repeats the formula, so alone it would not
    // reveal a wrong factor in both places.
    EXPECT_NEAR(na.u.value, 0.01, 1e-5);
    EXPECT_DOUBLE_EQ(na.u.value, 0.7896 / (8 * std::numbers::pi * std::numbers::pi));
    EXPECT_DOUBLE_EQ(na.u.su, 0.0079 / (8 * std::numbers::pi * std::numbers::pi));
    // The type is stored as a number that follows the name. These tests fix Uani as 0, Uiso as 1,
    // Bani as 4, Biso as 5 and Bovl as 6, with -1 for a name that is not recognised, such as
    // "uiso" in lower case.
    EXPECT_EQ(na.displaceType, 5);
    EXPECT_DOUBLE_EQ(na.occupancy.value, 0.5);

    const AtomSiteRow& cl = block.atomSites[1];
    EXPECT_DOUBLE_EQ(cl.u.value, 0.025);
    EXPECT_DOUBLE_EQ(cl.u.su, 0.003);
    EXPECT_EQ(cl.displaceType, 0);
    EXPECT_DOUBLE_EQ(cl.occupancy.value, 0);  // "?" reads as 0

    const AtomSiteRow& o1 = block.atomSites[2];
    // With both U and B empty the row falls back to 0.05 with no uncertainty, so a site without
    // displacement data still gets a usable value.
    EXPECT_DOUBLE_EQ(o1.u.value, 0.05);
    EXPECT_DOUBLE_EQ(o1.u.su, 0);
    EXPECT_EQ(o1.displaceType, -1);
    // An empty occupancy means a fully occupied site, whereas the "?" in the Cl1 row is parsed as
    // a number and gives 0.
    EXPECT_DOUBLE_EQ(o1.occupancy.value, 1);
    EXPECT_DOUBLE_EQ(o1.z.value, 1);  // "1/2" reads its leading number only

    EXPECT_DOUBLE_EQ(block.atomSites[3].u.value, -1.0);
    EXPECT_DOUBLE_EQ(block.atomSites[3].u.su, 0.2 / (8 * std::numbers::pi * std::numbers::pi));
    EXPECT_EQ(block.atomSites[3].displaceType, 6);

    const CifDataBlock bare = Parse("data_x\nloop_\n_atom_site_label\nA\n");
    ASSERT_EQ(bare.atomSites.size(), 1u);
    // A missing column gives the marker value, unlike the "." in the O1 row, which reads as 0.
    // Callers can therefore tell absent coordinates from unknown ones that were written down.
    EXPECT_EQ(bare.atomSites[0].x.value, kNotANumberValue);
    EXPECT_EQ(bare.atomSites[0].typeSymbol, "");
}

TEST(CifDataBlockParse, AnisoRowsNeedAllSevenColumns) {
    const std::string header =
        "data_x\nloop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
        "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n";
    const CifDataBlock full = Parse(header +
                                    "_atom_site_aniso_U_23\nA 1 2 3 4 5 6(1)\nB 1 2 3 4 5 ''\nC 1 2 3 4 5 ?\n");
    // Row B is dropped for its empty U_23, while C is kept because "?" is text that reads as 0.
    // The loop goes on after a dropped row.
    ASSERT_EQ(full.anisoRows.size(), 2u);
    EXPECT_EQ(full.anisoRows[0].label, "A");
    EXPECT_DOUBLE_EQ(full.anisoRows[0].u11.value, 1);
    // Values follow the header's order, with the diagonal terms first, so u12 is the fourth number
    // in the row.
    EXPECT_DOUBLE_EQ(full.anisoRows[0].u12.value, 4);
    EXPECT_DOUBLE_EQ(full.anisoRows[0].u23.value, 6);
    EXPECT_DOUBLE_EQ(full.anisoRows[0].u23.su, 1);
    EXPECT_EQ(full.anisoRows[1].label, "C");
    EXPECT_TRUE(full.atomSites.empty());  // aniso_ is tried before atom_site_

    // Six values fill the six columns, so the row itself is complete; it is the absent U_23 column
    // that leaves the list empty.
    EXPECT_TRUE(Parse(header + "A 1 2 3 4 5\n").anisoRows.empty());  // no U_23 column
}

TEST(CifDataBlockParse, DisplayRows) {
    const CifDataBlock block = Parse(
        "data_x\nloop_\n_kerbos_atom_site_label\n_kerbos_atom_bond_type\n_kerbos_atom_bond_radius\n"
        "_kerbos_atom_display_radius\n_kerbos_atom_display_colour_red\n_kerbos_atom_display_colour_green\n"
        "_kerbos_atom_display_colour_blue\nA covalent 0.77 1.5 255 128 1\nB vdw '' '' 1 2 ''\nC metallic x 2 0 0 0\n");
    ASSERT_EQ(block.displayRows.size(), 3u);
    EXPECT_EQ(block.displayRows[0].bondType, 3);
    EXPECT_DOUBLE_EQ(block.displayRows[0].bondRadius, 0.77);
    EXPECT_DOUBLE_EQ(block.displayRows[0].displayRadius, 1.5);
    // Red occupies the lowest byte, then green, then blue: 255 + 128 * 256 + 1 * 65536 = 98559.
    EXPECT_EQ(block.displayRows[0].colour, 255u | 128u << 8 | 1u << 16);
    EXPECT_EQ(block.displayRows[1].bondType, -1);
    EXPECT_DOUBLE_EQ(block.displayRows[1].bondRadius, -1);
    EXPECT_DOUBLE_EQ(block.displayRows[1].displayRadius, -1);
    // One empty component is enough to discard the colour. The marker must differ from 0, which is
    // a real colour: row C gives black.
    EXPECT_EQ(block.displayRows[1].colour, DisplayRow::kNoColour);
    EXPECT_EQ(block.displayRows[2].bondType, 4);
    // Text that is present but holds no number gives 0, while the empty radius in row B gives -1,
    // so "not given" stays distinguishable.
    EXPECT_DOUBLE_EQ(block.displayRows[2].bondRadius, 0);
    EXPECT_EQ(block.displayRows[2].colour, 0u);
}

// Callers may ask by either name and get one answer. Where a file has both, the older name
// decides, whatever the order in the file, and the rows of the two symmetry loops are not merged.
TEST(CifDataBlockParse, CurrentDictionaryNamesReadAsTheOlderOnes) {
    struct Case {
        const char* what;
        const char* text;
        const char* hall;
        const char* hm;
        std::vector<std::string> operations;
        std::int32_t displaceType;
    };
    // Appended to each case, so the symmetry loops are followed by another loop and must end
    // cleanly. Its current-style type column, adp_type, should give the same 1 for Uiso as the
    // older column name would.
    const char* atoms = "loop_\n_atom_site_label\n_atom_site_adp_type\n_atom_site_fract_x\nA Uiso 0\n";
    const Case cases[] = {
        {"current names alone",
         "data_x\n_space_group_name_Hall '-P 2ybc'\n_space_group_name_H-M_alt 'P 1 21/c 1'\n"
         "loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n1 x,y,z\n2 -x,-y,-z\n",
         "-P 2ybc",
         "P 1 21/c 1",
         {"x,y,z", "-x,-y,-z"},
         1},
        {"older names win over current ones given first",
         "data_x\n_space_group_name_Hall 'P 2'\n_symmetry_space_group_name_Hall '-P 2'\n"
         "loop_\n_space_group_symop_operation_xyz\nx,y,z\n"
         "loop_\n_symmetry_equiv_pos_as_xyz\n-x,-y,-z\n",
         "-P 2",
         "",
         {"-x,-y,-z"},
         1},
        {"older column wins inside one loop",
         "data_x\nloop_\n_space_group_symop_operation_xyz\n_symmetry_equiv_pos_as_xyz\n_space_group_symop_id\n"
         "x,y,z -x,y,-z 1\n",
         "",
         "",
         {"-x,y,-z"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CifDataBlock block = Parse(std::string(c.text) + atoms);
        EXPECT_EQ(block.Item("symmetry_space_group_name_Hall"), c.hall);
        EXPECT_EQ(block.Item("space_group_name_Hall"), c.hall);
        EXPECT_EQ(block.Item("symmetry_space_group_name_H-M"), c.hm);
        std::vector<std::string> operations;
        for (const SymmetryRow& row : block.symmetryRows) operations.push_back(row.operation);
        EXPECT_EQ(operations, c.operations);
        ASSERT_EQ(block.atomSites.size(), 1u);
        EXPECT_EQ(block.atomSites[0].displaceType, c.displaceType);
    }
    // Both spellings occur in one loop with different values, so the results show which column was
    // used: Bani (4) rather than Uiso (1), and id 7 rather than 8.
    const CifDataBlock both = Parse(
        "data_x\nloop_\n_atom_site_label\n_atom_site_adp_type\n_atom_site_thermal_displace_type\nA Uiso Bani\n"
        "loop_\n_symmetry_equiv_pos_id\n_space_group_symop_id\n_symmetry_equiv_pos_as_xyz\n7 8 x,y,z\n");
    ASSERT_EQ(both.atomSites.size(), 1u);
    EXPECT_EQ(both.atomSites[0].displaceType, 4);
    ASSERT_EQ(both.symmetryRows.size(), 1u);
    EXPECT_EQ(both.symmetryRows[0].id, "7");
}

// ------------------------------------------------------------------------------ real files

std::vector<std::filesystem::path> SharedCifFiles() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code, a missing directory gives an empty range instead of an exception, and
    // the caller turns the empty list into a skipped test.
    for (const auto& entry : std::filesystem::directory_iterator(KERBOS_SHARED_CIF_DIR, ec))
        if (entry.path().extension() == ".cif") files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the failure list in the same order from run to
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CifSharedFiles, EveryFileYieldsAtomSites) {
    const std::vector<std::filesystem::path> files = SharedCifFiles();
    if (files.empty()) GTEST_SKIP() << "no CIF files in " << KERBOS_SHARED_CIF_DIR;
    RecordedWarnings warnings;
    // Several blocks (the 13 calcite determinations): read the first.
    ScopedCifBlockChooser first([](const std::vector<std::string>&) { return 0; });
    // Problems are collected rather than asserted one by one, so a single run reports every file
    // that fails and not just the first.
    std::vector<std::string> failures;
    for (const std::filesystem::path& path : files) {
        const std::string file = path.filename().string();
        const std::optional<std::string> contents = ReadFileBytes(path.string());
        ASSERT_TRUE(contents) << file;
        const std::optional<CifDataBlock> block = ReadCifDataBlock(*contents);
        if (!block) {
            failures.push_back(file + ": no block chosen or no heading");
            continue;
        }
        if (block->atomSites.empty()) {
            failures.push_back(file + ": no atom-site rows (" + std::to_string(block->items.size()) + " items read)");
            continue;
        }
        for (const AtomSiteRow& row : block->atomSites) {
            // The calcite determinations name their sites by type symbol only.
            if ((row.label.empty() && row.typeSymbol.empty()) || row.x.value == kNotANumberValue ||
                row.z.value == kNotANumberValue)
                failures.push_back(file + ": atom row without a name or coordinates: " + row.label);
        }
        // The raw text is searched independently of the parser, to know whether symmetry rows are
        // due. The leading line feed restricts the match to tags at the start of a line, and it
        // also fits files with CR LF ends.
        const bool hasSymmetryLoop = contents->find("\n_symmetry_equiv_pos_as_xyz") != std::string::npos ||
                                     contents->find("\n_space_group_symop_operation_xyz") != std::string::npos;
        if (hasSymmetryLoop && block->symmetryRows.empty()) failures.push_back(file + ": symmetry loop not read");
        if (block->Item("cell_length_a").empty()) failures.push_back(file + ": no cell_length_a");
        // Its last text field holds a line "data_mo_1558", which the line-based block search takes
        // for the next heading: the block ends inside the text field, after its atom sites.
        const bool cutInTextField = file == "organic-P21n-hall-cob-2blocks.cif";
        // The parse should reach the end exactly when the file is not the cut one, so equal flags
        // mean a surprise. For an ordinary file that stops early both are false and a failure is
        // recorded; for the cut file that reads to its end both are true.
        if (block->reachedEnd == cutInTextField)
            failures.push_back(file + (cutInTextField ? ": expected to stop" : ": parse stopped before the end"));
    }
    // The text after the check is built only if the check fails, so the lambda that joins the
    // messages does not run on success.
    EXPECT_TRUE(failures.empty()) << [&] {
        std::string all;
        for (const std::string& f : failures) all += f + "\n";
        return all;
    }();
    EXPECT_TRUE(warnings.texts().empty());
    EXPECT_EQ(ListCifBlocks(
                  ReadFileBytes(std::string(KERBOS_SHARED_CIF_DIR) + "/calcite-13blocks-amcsd.cif").value_or(""))
                  .size(),
              13u);
}

TEST(CifSharedFiles, CrLfFileParsesLikeItsLineFeedTwin) {
    const std::filesystem::path path = std::filesystem::path(KERBOS_SHARED_CIF_DIR) / "ewaldite-P63mc-amcsd-crlf.cif";
    const std::optional<std::string> crlf = ReadFileBytes(path.string());
    if (!crlf) GTEST_SKIP() << "missing " << path;
    // Guards the premise: if the file had been stored with plain line feeds, both parses would get
    // identical input and the comparison would prove nothing.
    ASSERT_NE(crlf->find("\r\n"), std::string::npos);
    std::string lf = *crlf;
    std::erase(lf, '\r');

    const std::optional<CifDataBlock> a = ReadCifDataBlock(*crlf);
    const std::optional<CifDataBlock> b = ReadCifDataBlock(lf);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->name, b->name);
    EXPECT_EQ(a->name, "global");
    EXPECT_EQ(ListCifBlocks(*crlf), ListCifBlocks(lf));
    EXPECT_EQ(a->items, b->items);
    ASSERT_EQ(a->atomSites.size(), b->atomSites.size());
    // Two empty lists would also match in size, so this makes sure the row comparison below has
    // something to compare; the aniso rows get the same check.
    EXPECT_FALSE(a->atomSites.empty());
    for (std::size_t i = 0; i < a->atomSites.size(); ++i) {
        EXPECT_EQ(a->atomSites[i].label, b->atomSites[i].label);
        EXPECT_EQ(a->atomSites[i].x.value, b->atomSites[i].x.value);
    }
    EXPECT_EQ(a->anisoRows.size(), b->anisoRows.size());
    EXPECT_FALSE(a->anisoRows.empty());
    EXPECT_EQ(a->symmetryRows.size(), b->symmetryRows.size());
    EXPECT_EQ(a->Item("symmetry_space_group_name_H-M"), "P 63 m c");
}

}  // namespace

/*
 * Holds the fixed descriptions of the library's categories and hands them out as one list. Each
 * category is a constant with a name, a title and documentation text. The table of pointers near
 * the end, not the order of the definitions, decides what a caller walking the list sees and in
 * which order.
 */
#include "zarvo/foundations/category.h"

#include <array>

namespace zarvo {

// The docs are adjacent literals that the language joins with nothing between them, so a piece
// that is continued must end in its own space. The blank line after the summary comes from the two
// newline escapes.
const Category kFoundationsCategory{
    .name = "foundations",
    .title = "Foundations",
    .docs = "Foundational types and functions.\n\n"
            "Here, you'll find documentation for basic data types like integers and strings as well as details "
            "about core computational functions."};
const Category kModelCategory{
    .name = "model",
    .title = "Model",
    .docs = "Document structuring.\n\n"
            "Here, you can find functions to structure your document and interact with that structure. This "
            "includes section headings, figures, bibliography management, cross-referencing and more."};
const Category kTextCategory{
    .name = "text",
    .title = "Text",
    .docs = "Text styling.\n\n"
            "The [text function]($text) is of particular interest."};
const Category kMathCategory{
    .name = "math",
    .title = "Math",
    .docs = "Mathematical formulas.\n\n"
            "Write an equation between dollar signs; spaces just inside them make it a block. Letters, "
            "operators, symbols, fractions, attachments and the functions of this category build the formula."};
const Category kLayoutCategory{
    .name = "layout",
    .title = "Layout",
    .docs = "Arranging elements on the page in different ways.\n\n"
            "By combining layout functions, you can create complex and automatic layouts."};
const Category kVisualizeCategory{
    .name = "visualize",
    .title = "Visualize",
    .docs = "Drawing and data visualization.\n\n"
            "The functions of this category draw shapes, lines and paths, place images and colour them with "
            "colours, gradients and patterns."};
const Category kIntrospectionCategory{
    .name = "introspection",
    .title = "Introspection",
    .docs = "Interactions between document parts.\n\n"
            "This category is home to functions that can be used to reason about the document: where an "
            "element is placed, what counters and states hold there, and which elements a query finds."};
const Category kDataLoadingCategory{
    .name = "data-loading",
    .title = "Data Loading",
    .docs = "Data loading from external files.\n\n"
            "These functions help you with loading and embedding data, for example from the results of an "
            "experiment."};
// Unlike the other categories, this text has no summary set off by a blank line, so code that
// splits there finds one paragraph.
const Category kSymbolsCategory{
    .name = "symbols",
    .title = "Symbols",
    .docs = "These two modules give names to symbols and emoji to make them easy to insert with a normal "
            "keyboard. Alternatively, you can also always directly enter Unicode symbols into your text and "
            "formulas. In addition to the symbols listed below, math mode defines `dif` and `Dif`. These are "
            "not normal symbol values because they also affect spacing and font style."};

namespace {
// The size is spelled out: a tenth entry does not compile until it is raised, while raising it
// without adding an entry leaves a null pointer at the end of the list.
constexpr std::array<const Category*, 9> kAll = {
    &kFoundationsCategory, &kModelCategory,         &kTextCategory,        &kMathCategory,    &kLayoutCategory,
    &kVisualizeCategory,   &kIntrospectionCategory, &kDataLoadingCategory, &kSymbolsCategory,
};
}  // namespace

// The span views static storage, so it stays valid for the whole run and the caller has nothing to
// free.
std::span<const Category* const> library_categories() noexcept { return kAll; }

}  // namespace zarvo

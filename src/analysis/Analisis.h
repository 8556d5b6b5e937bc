#pragma once
// The analysis and document-query windows, registered by name so that the document windows
// and the customer card open them.

namespace analysis {

void registraFormularios();

}  // namespace analysis

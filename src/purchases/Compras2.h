#pragma once
// The purchase windows of automatic orders, the supplier-document query and the purchase
// prints and listings, registered by name so that the menu and the supplier card open them.

namespace purchases {

void registraFormulariosCompras2();

} // namespace purchases

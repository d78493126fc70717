// The registry's own definition.
bool DialogRegistry::add(const QString& id, Opener opener) { return true; }

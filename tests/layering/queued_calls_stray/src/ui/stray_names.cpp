// Invokes slots by name, passing JSON from outputs to editor and a functor.
void Window::closeEditor(QObject* editor, QObject* outputs) {
  QMetaObject::invokeMethod(editor, "close");
  QString json;
  // Runs directly, so json is filled before later calls copy it.
  QMetaObject::invokeMethod(outputs, "statsJson", Qt::DirectConnection,
                            Q_RETURN_ARG(QString, json));
  QMetaObject::invokeMethod(editor, "print", Qt::QueuedConnection, Q_ARG(QString, json));
  QMetaObject::invokeMethod(qApp, [json] { show(json); });
}

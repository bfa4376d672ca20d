#pragma once
// Logon and logoff of the target database for the main window, through the factory's logon object.
namespace quandrel {

class TDBObjectFactory;

class TDBFacade {
public:
    explicit TDBFacade(TDBObjectFactory* factory) : Factory(factory) {}
    // Disconnects (connection and tunnel), shows the logon dialog and answers whether the
    // connection is now open.
    bool Logon();
    // Disconnects; true when the connection is no longer open.
    bool Logoff();
    bool IsConnected() const;
    TDBObjectFactory* GetFactory() const { return Factory; }

private:
    TDBObjectFactory* Factory = nullptr; // not owned
};

} // namespace quandrel

/*
 * Logon and logoff of the target through the factory's logon object. With no factory, logon fails
 * and logoff reports success.
 */
#include "mainwindow/DBFacade.h"

#include "session/DBObjectFactory.h"
#include "postgres/logon/DBLogon.h"

namespace quandrel {

bool TDBFacade::Logon() {
    if (!Factory) return false;
    TDBLogon* logon = Factory->GetLogon();
    logon->Logoff();
    return logon->LogonWithForm();
}

bool TDBFacade::Logoff() {
    if (!Factory) return true;
    Factory->GetLogon()->Logoff();
    return !Factory->IsConnected();
}

bool TDBFacade::IsConnected() const {
    return Factory && Factory->IsConnected();
}

} // namespace quandrel

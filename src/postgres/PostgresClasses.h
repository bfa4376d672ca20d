#pragma once
namespace quandrel {
// Registers the PostgreSQL classes with the class registry under their qualified names
// ("UPostgresDBDictionary.TPostgresDBDictionary", "UPostgresDBHelper.TPostgresDBHelper",
// "UPostgresDBLogonOption.TPostgresDBLogonOption"). Called once at start-up.
void RegisterPostgresClasses();
} // namespace quandrel

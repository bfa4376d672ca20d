#pragma once

namespace quandrel {

// Registers the date format parsers with the class registry (role "DateFormatParser"), so that a
// database kind finds its parser by name. Called once at start-up.
void RegisterValuesClasses();

} // namespace quandrel

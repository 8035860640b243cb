// Placeholder until the save pipeline lands.

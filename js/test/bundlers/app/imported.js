// The app as an ES module importing the package by name.
import * as twopole from "twopole";

import { show } from "./show.js";

show(twopole);

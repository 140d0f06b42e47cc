import "./styles.css";
import "./player/testHooks";
import { startApp } from "./app/startup";

startApp();

// The rules of SAF-T (PT) 1.04_01 (ModificationDate 2022-05-17), as verifax-schema-tables
// (tools/schema_tables) reads them from the authority's XSD. Written by that tool: do not edit;
// run it on a new XSD instead. The XSD holds 514 xs:element, 55 xs:complexType, 74 xs:simpleType,
// 24 xs:pattern, 107 xs:enumeration, 19 xs:assert, 10 xs:unique, 0 xs:key and 13 xs:keyref.

#include "schema/schema_tables.h"

namespace verifax::schema::tables {

namespace {

// Element declarations: name, complex type?, index of its type.
constexpr Element kElements[] = {
    {"AuditFile", true, 16},  // 0: AuditFile
    {"Header", true, 18},  // 1: Header
    {"GeneralLedgerAccounts", true, 19},  // 2: GeneralLedgerAccounts
    {"Customer", true, 21},  // 3: Customer
    {"Supplier", true, 22},  // 4: Supplier
    {"Product", true, 23},  // 5: Product
    {"TaxTable", true, 24},  // 6: TaxTable
    {"TaxTableEntry", true, 25},  // 7: TaxTableEntry
    {"GeneralLedgerEntries", true, 26},  // 8: GeneralLedgerEntries
    {"SourceDocuments", true, 32},  // 9: SourceDocuments
    {"AccountDescription", false, 34},  // 10: SAFPTtextTypeMandatoryMax100Car
    {"Address", true, 1},  // 11: CustomerAddressStructure
    {"AddressDetail", false, 37},  // 12: SAFPTtextTypeMandatoryMax210Car
    {"ARCNo", false, 27},  // 13: SAFPTtextTypeMandatoryMax21Car
    {"ATCUD", false, 34},  // 14: SAFPTtextTypeMandatoryMax100Car
    {"ATDocCodeID", false, 36},  // 15: SAFPTtextTypeMandatoryMax200Car
    {"BillingAddress", true, 0},  // 16: AddressStructure
    {"BuildingNumber", false, 25},  // 17: SAFPTtextTypeMandatoryMax10Car
    {"BusinessName", false, 31},  // 18: SAFPTtextTypeMandatoryMax60Car
    {"City", false, 30},  // 19: SAFPTtextTypeMandatoryMax50Car
    {"ClosingCreditBalance", false, 3},  // 20: SAFmonetaryType
    {"ClosingDebitBalance", false, 3},  // 21: SAFmonetaryType
    {"CNCode", false, 8},  // 22: SAFPTCNCode
    {"CompanyAddress", true, 0},  // 23: AddressStructure
    {"CompanyName", false, 34},  // 24: SAFPTtextTypeMandatoryMax100Car
    {"Contact", false, 30},  // 25: SAFPTtextTypeMandatoryMax50Car
    {"CreditAmount", false, 3},  // 26: SAFmonetaryType
    {"CurrencyAmount", false, 3},  // 27: SAFmonetaryType
    {"CustomerID", false, 28},  // 28: SAFPTtextTypeMandatoryMax30Car
    {"CustomerTaxID", false, 28},  // 29: SAFPTtextTypeMandatoryMax30Car
    {"DateCreated", false, 9},  // 30: SAFPTDateSpan
    {"DebitAmount", false, 3},  // 31: SAFmonetaryType
    {"DeliveryDate", false, 1},  // 32: SAFdateType
    {"DeliveryID", false, 38},  // 33: SAFPTtextTypeMandatoryMax255Car
    {"Description", false, 36},  // 34: SAFPTtextTypeMandatoryMax200Car
    {"DocArchivalNumber", false, 10},  // 35: SAFTPTDocArchivalNumber
    {"Email", false, 39},  // 36: SAFPTtextTypeMandatoryMax254Car
    {"EndDate", false, 9},  // 37: SAFPTDateSpan
    {"ExchangeRate", false, 2},  // 38: SAFdecimalType
    {"Fax", false, 26},  // 39: SAFPTtextTypeMandatoryMax20Car
    {"GLPostingDate", false, 1},  // 40: SAFdateType
    {"GrossTotal", false, 3},  // 41: SAFmonetaryType
    {"Hash", false, 35},  // 42: SAFPTtextTypeMandatoryMax172Car
    {"HashControl", false, 12},  // 43: SAFPTHashControl
    {"HeaderComment", false, 38},  // 44: SAFPTtextTypeMandatoryMax255Car
    {"IECAmount", false, 3},  // 45: SAFmonetaryType
    {"InvoiceDate", false, 1},  // 46: SAFdateType
    {"InvoiceStatusDate", false, 0},  // 47: SAFdateTimeType
    {"JournalID", false, 13},  // 48: SAFPTJournalID
    {"LineNumber", false, 43},  // 49: xs:nonNegativeInteger
    {"LocationID", false, 28},  // 50: SAFPTtextTypeMandatoryMax30Car
    {"MovementComments", false, 31},  // 51: SAFPTtextTypeMandatoryMax60Car
    {"MovementDate", false, 1},  // 52: SAFdateType
    {"MovementEndTime", false, 0},  // 53: SAFdateTimeType
    {"MovementStartTime", false, 0},  // 54: SAFdateTimeType
    {"MovementStatusDate", false, 0},  // 55: SAFdateTimeType
    {"NetTotal", false, 3},  // 56: SAFmonetaryType
    {"NumberOfEntries", false, 43},  // 57: xs:nonNegativeInteger
    {"NumberOfMovementLines", false, 43},  // 58: xs:nonNegativeInteger
    {"OpeningCreditBalance", false, 3},  // 59: SAFmonetaryType
    {"OpeningDebitBalance", false, 3},  // 60: SAFmonetaryType
    {"OrderDate", false, 1},  // 61: SAFdateType
    {"OriginatingON", false, 31},  // 62: SAFPTtextTypeMandatoryMax60Car
    {"PaymentStatusDate", false, 0},  // 63: SAFdateTimeType
    {"PostalCode", false, 26},  // 64: SAFPTtextTypeMandatoryMax20Car
    {"ProductCode", false, 31},  // 65: SAFPTtextTypeMandatoryMax60Car
    {"ProductCompanyTaxID", false, 28},  // 66: SAFPTtextTypeMandatoryMax30Car
    {"ProductDescription", false, 20},  // 67: SAFPTProductDescription
    {"ProductGroup", false, 30},  // 68: SAFPTtextTypeMandatoryMax50Car
    {"ProductID", false, 21},  // 69: SAFPTProductID
    {"ProductNumberCode", false, 31},  // 70: SAFPTtextTypeMandatoryMax60Car
    {"ProductVersion", false, 28},  // 71: SAFPTtextTypeMandatoryMax30Car
    {"Quantity", false, 2},  // 72: SAFdecimalType
    {"Reason", false, 30},  // 73: SAFPTtextTypeMandatoryMax50Car
    {"RecordID", false, 28},  // 74: SAFPTtextTypeMandatoryMax30Car
    {"Reference", false, 31},  // 75: SAFPTtextTypeMandatoryMax60Car
    {"Region", false, 30},  // 76: SAFPTtextTypeMandatoryMax50Car
    {"SerialNumber", false, 34},  // 77: SAFPTtextTypeMandatoryMax100Car
    {"SettlementAmount", false, 3},  // 78: SAFmonetaryType
    {"ShipFrom", true, 12},  // 79: ShippingPointStructure
    {"ShipFromAddress", true, 0},  // 80: AddressStructure
    {"ShipTo", true, 12},  // 81: ShippingPointStructure
    {"ShipToAddress", true, 1},  // 82: CustomerAddressStructure
    {"SoftwareCertificateNumber", false, 43},  // 83: xs:nonNegativeInteger
    {"SourceDocumentID", false, 31},  // 84: SAFPTtextTypeMandatoryMax60Car
    {"SourceID", false, 28},  // 85: SAFPTtextTypeMandatoryMax30Car
    {"StartDate", false, 9},  // 86: SAFPTDateSpan
    {"StreetName", false, 36},  // 87: SAFPTtextTypeMandatoryMax200Car
    {"SupplierID", false, 28},  // 88: SAFPTtextTypeMandatoryMax30Car
    {"SupplierTaxID", false, 28},  // 89: SAFPTtextTypeMandatoryMax30Car
    {"SystemEntryDate", false, 0},  // 90: SAFdateTimeType
    {"SystemID", false, 31},  // 91: SAFPTtextTypeMandatoryMax60Car
    {"TaxAmount", false, 3},  // 92: SAFmonetaryType
    {"TaxBase", false, 3},  // 93: SAFmonetaryType
    {"TaxEntity", false, 26},  // 94: SAFPTtextTypeMandatoryMax20Car
    {"TaxExemptionCode", false, 17},  // 95: SAFPTPortugueseTaxExemptionCode
    {"TaxExemptionReason", false, 18},  // 96: SAFPTPortugueseTaxExemptionReason
    {"TaxExpirationDate", false, 1},  // 97: SAFdateType
    {"TaxPayable", false, 3},  // 98: SAFmonetaryType
    {"TaxPercentage", false, 2},  // 99: SAFdecimalType
    {"TaxPointDate", false, 1},  // 100: SAFdateType
    {"TaxVerificationDate", false, 1},  // 101: SAFdateType
    {"Telephone", false, 26},  // 102: SAFPTtextTypeMandatoryMax20Car
    {"TotalCredit", false, 3},  // 103: SAFmonetaryType
    {"TotalDebit", false, 3},  // 104: SAFmonetaryType
    {"TotalQuantityIssued", false, 2},  // 105: SAFdecimalType
    {"TransactionDate", false, 1},  // 106: SAFdateType
    {"TransactionID", false, 40},  // 107: SAFPTTransactionID
    {"UnitOfMeasure", false, 26},  // 108: SAFPTtextTypeMandatoryMax20Car
    {"UnitPrice", false, 3},  // 109: SAFmonetaryType
    {"UNNumber", false, 41},  // 110: SAFPTUNNumber
    {"WarehouseID", false, 30},  // 111: SAFPTtextTypeMandatoryMax50Car
    {"Website", false, 31},  // 112: SAFPTtextTypeMandatoryMax60Car
    {"WorkDate", false, 1},  // 113: SAFdateType
    {"WorkStatusDate", false, 0},  // 114: SAFdateTimeType
    {"AccountID", false, 44},  // 115: AccountID
    {"AuditFileVersion", false, 45},  // 116: AuditFileVersion
    {"CashVATSchemeIndicator", false, 46},  // 117: CashVATSchemeIndicator
    {"CompanyID", false, 47},  // 118: CompanyID
    {"Country", false, 48},  // 119: Country
    {"CurrencyCode", false, 49},  // 120: CurrencyCode
    {"DocumentNumber", false, 50},  // 121: DocumentNumber
    {"EACCode", false, 51},  // 122: EACCode
    {"FiscalYear", false, 52},  // 123: FiscalYear
    {"GroupingCategory", false, 53},  // 124: GroupingCategory
    {"InvoiceNo", false, 54},  // 125: InvoiceNo
    {"InvoiceStatus", false, 55},  // 126: InvoiceStatus
    {"InvoiceType", false, 56},  // 127: InvoiceType
    {"MovementStatus", false, 57},  // 128: MovementStatus
    {"MovementType", false, 58},  // 129: MovementType
    {"PaymentMechanism", false, 59},  // 130: PaymentMechanism
    {"PaymentRefNo", false, 60},  // 131: PaymentRefNo
    {"PaymentStatus", false, 61},  // 132: PaymentStatus
    {"Period", false, 62},  // 133: Period
    {"ProductType", false, 63},  // 134: ProductType
    {"SelfBillingIndicator", false, 64},  // 135: SelfBillingIndicator
    {"TaxAccountingBasis", false, 65},  // 136: TaxAccountingBasis
    {"TaxCode", false, 66},  // 137: TaxCode
    {"TaxCountryRegion", false, 67},  // 138: TaxCountryRegion
    {"TaxonomyReference", false, 68},  // 139: TaxonomyReference
    {"TaxType", false, 69},  // 140: TaxType
    {"ThirdPartiesBillingIndicator", false, 70},  // 141: ThirdPartiesBillingIndicator
    {"TransactionType", false, 71},  // 142: TransactionType
    {"WithholdingTaxType", false, 72},  // 143: WithholdingTaxType
    {"WorkStatus", false, 73},  // 144: WorkStatus
    {"WorkType", false, 74},  // 145: WorkType
    {"MasterFiles", true, 17},  // 146: AuditFile/MasterFiles
    {"TaxRegistrationNumber", false, 19},  // 147: SAFPTPortugueseVatNumber
    {"CurrencyCode", false, 5},  // 148: CurrencyPT
    {"Account", true, 20},  // 149: GeneralLedgerAccounts/Account
    {"AccountID", false, 11},  // 150: SAFPTGLAccountID
    {"GroupingCode", false, 11},  // 151: SAFPTGLAccountID
    {"TaxonomyCode", false, 24},  // 152: SAFPTTaxonomyCode
    {"BillingAddress", true, 1},  // 153: CustomerAddressStructure
    {"BillingAddress", true, 0},  // 154: AddressStructure
    {"ShipFromAddress", true, 0},  // 155: AddressStructure
    {"CustomsDetails", true, 3},  // 156: CustomsDetails
    {"TaxCode", false, 42},  // 157: TaxTableEntryTaxCode
    {"Description", false, 38},  // 158: SAFPTtextTypeMandatoryMax255Car
    {"Journal", true, 27},  // 159: GeneralLedgerEntries/Journal
    {"Transaction", true, 28},  // 160: GeneralLedgerEntries/Journal/Transaction
    {"Period", false, 7},  // 161: SAFPTAccountingPeriod
    {"Lines", true, 29},  // 162: GeneralLedgerEntries/Journal/Transaction/Lines
    {"DebitLine", true, 30},  // 163: GeneralLedgerEntries/Journal/Transaction/Lines/DebitLine
    {"AccountID", false, 11},  // 164: SAFPTGLAccountID
    {"DebitAmount", false, 3},  // 165: SAFmonetaryType
    {"CreditLine", true, 31},  // 166: GeneralLedgerEntries/Journal/Transaction/Lines/CreditLine
    {"AccountID", false, 11},  // 167: SAFPTGLAccountID
    {"CreditAmount", false, 3},  // 168: SAFmonetaryType
    {"SalesInvoices", true, 33},  // 169: SourceDocuments/SalesInvoices
    {"Invoice", true, 34},  // 170: SourceDocuments/SalesInvoices/Invoice
    {"DocumentStatus", true, 35},  // 171: SourceDocuments/SalesInvoices/Invoice/DocumentStatus
    {"SourceBilling", false, 22},  // 172: SAFTPTSourceBilling
    {"SpecialRegimes", true, 13},  // 173: SpecialRegimes
    {"Line", true, 36},  // 174: SourceDocuments/SalesInvoices/Invoice/Line
    {"OrderReferences", true, 6},  // 175: OrderReferences
    {"References", true, 10},  // 176: References
    {"ProductSerialNumber", true, 9},  // 177: ProductSerialNumber
    {"Tax", true, 14},  // 178: Tax
    {"CustomsInformation", true, 4},  // 179: CustomsInformation
    {"DocumentTotals", true, 37},  // 180: SourceDocuments/SalesInvoices/Invoice/DocumentTotals
    {"Currency", true, 2},  // 181: Currency
    {"Settlement", true, 11},  // 182: Settlement
    {"Payment", true, 7},  // 183: PaymentMethod
    {"WithholdingTax", true, 15},  // 184: WithholdingTax
    {"MovementOfGoods", true, 38},  // 185: SourceDocuments/MovementOfGoods
    {"StockMovement", true, 39},  // 186: SourceDocuments/MovementOfGoods/StockMovement
    {"DocumentStatus", true, 40},  // 187: SourceDocuments/MovementOfGoods/StockMovement/DocumentStatus
    {"SourceBilling", false, 22},  // 188: SAFTPTSourceBilling
    {"Line", true, 41},  // 189: SourceDocuments/MovementOfGoods/StockMovement/Line
    {"OrderReferences", true, 6},  // 190: OrderReferences
    {"ProductSerialNumber", true, 9},  // 191: ProductSerialNumber
    {"Tax", true, 5},  // 192: MovementTax
    {"CustomsInformation", true, 4},  // 193: CustomsInformation
    {"DocumentTotals", true, 42},  // 194: SourceDocuments/MovementOfGoods/StockMovement/DocumentTotals
    {"Currency", true, 2},  // 195: Currency
    {"WorkingDocuments", true, 43},  // 196: SourceDocuments/WorkingDocuments
    {"WorkDocument", true, 44},  // 197: SourceDocuments/WorkingDocuments/WorkDocument
    {"DocumentStatus", true, 45},  // 198: SourceDocuments/WorkingDocuments/WorkDocument/DocumentStatus
    {"SourceBilling", false, 22},  // 199: SAFTPTSourceBilling
    {"Line", true, 46},  // 200: SourceDocuments/WorkingDocuments/WorkDocument/Line
    {"OrderReferences", true, 6},  // 201: OrderReferences
    {"References", true, 10},  // 202: References
    {"ProductSerialNumber", true, 9},  // 203: ProductSerialNumber
    {"Tax", true, 14},  // 204: Tax
    {"CustomsInformation", true, 4},  // 205: CustomsInformation
    {"DocumentTotals", true, 47},  // 206: SourceDocuments/WorkingDocuments/WorkDocument/DocumentTotals
    {"Currency", true, 2},  // 207: Currency
    {"Payments", true, 48},  // 208: SourceDocuments/Payments
    {"Payment", true, 49},  // 209: SourceDocuments/Payments/Payment
    {"PaymentType", false, 16},  // 210: SAFTPTPaymentType
    {"DocumentStatus", true, 50},  // 211: SourceDocuments/Payments/Payment/DocumentStatus
    {"SourcePayment", false, 23},  // 212: SAFTPTSourcePayment
    {"PaymentMethod", true, 7},  // 213: PaymentMethod
    {"Line", true, 51},  // 214: SourceDocuments/Payments/Payment/Line
    {"SourceDocumentID", true, 52},  // 215: SourceDocuments/Payments/Payment/Line/SourceDocumentID
    {"Tax", true, 8},  // 216: PaymentTax
    {"DocumentTotals", true, 53},  // 217: SourceDocuments/Payments/Payment/DocumentTotals
    {"Settlement", true, 54},  // 218: SourceDocuments/Payments/Payment/DocumentTotals/Settlement
    {"Currency", true, 2},  // 219: Currency
    {"WithholdingTax", true, 15},  // 220: WithholdingTax
    {"Country", false, 4},  // 221: CustomerCountry
    {"TaxType", false, 15},  // 222: SAFTPTMovementTaxType
    {"TaxCode", false, 14},  // 223: SAFTPTMovementTaxCode
    {"PaymentAmount", false, 3},  // 224: SAFmonetaryType
    {"PaymentDate", false, 1},  // 225: SAFdateType
    {"TaxCode", false, 6},  // 226: PaymentTaxCode
    {"SettlementDiscount", false, 28},  // 227: SAFPTtextTypeMandatoryMax30Car
    {"SettlementAmount", false, 3},  // 228: SAFmonetaryType
    {"SettlementDate", false, 1},  // 229: SAFdateType
    {"PaymentTerms", false, 34},  // 230: SAFPTtextTypeMandatoryMax100Car
    {"WithholdingTaxDescription", false, 31},  // 231: SAFPTtextTypeMandatoryMax60Car
    {"WithholdingTaxAmount", false, 3},  // 232: SAFmonetaryType
};

// Content models: kind, minOccurs, maxOccurs, element, first child, children.
constexpr Particle kParticles[] = {
    {ParticleKind::kSequence, 1, 1, -1, 1, 5},  // 0
    {ParticleKind::kElement, 0, 1, 2, 0, 0},  // 1: GeneralLedgerAccounts
    {ParticleKind::kElement, 0, kUnbounded, 3, 0, 0},  // 2: Customer
    {ParticleKind::kElement, 0, kUnbounded, 4, 0, 0},  // 3: Supplier
    {ParticleKind::kElement, 0, kUnbounded, 5, 0, 0},  // 4: Product
    {ParticleKind::kElement, 0, 1, 6, 0, 0},  // 5: TaxTable
    {ParticleKind::kSequence, 1, 1, -1, 7, 4},  // 6
    {ParticleKind::kElement, 1, 1, 1, 0, 0},  // 7: Header
    {ParticleKind::kElement, 1, 1, 146, 0, 0},  // 8: MasterFiles
    {ParticleKind::kElement, 0, 1, 8, 0, 0},  // 9: GeneralLedgerEntries
    {ParticleKind::kElement, 0, 1, 9, 0, 0},  // 10: SourceDocuments
    {ParticleKind::kSequence, 1, 1, -1, 12, 22},  // 11
    {ParticleKind::kElement, 1, 1, 116, 0, 0},  // 12: AuditFileVersion
    {ParticleKind::kElement, 1, 1, 118, 0, 0},  // 13: CompanyID
    {ParticleKind::kElement, 1, 1, 147, 0, 0},  // 14: TaxRegistrationNumber
    {ParticleKind::kElement, 1, 1, 136, 0, 0},  // 15: TaxAccountingBasis
    {ParticleKind::kElement, 1, 1, 24, 0, 0},  // 16: CompanyName
    {ParticleKind::kElement, 0, 1, 18, 0, 0},  // 17: BusinessName
    {ParticleKind::kElement, 1, 1, 23, 0, 0},  // 18: CompanyAddress
    {ParticleKind::kElement, 1, 1, 123, 0, 0},  // 19: FiscalYear
    {ParticleKind::kElement, 1, 1, 86, 0, 0},  // 20: StartDate
    {ParticleKind::kElement, 1, 1, 37, 0, 0},  // 21: EndDate
    {ParticleKind::kElement, 1, 1, 148, 0, 0},  // 22: CurrencyCode
    {ParticleKind::kElement, 1, 1, 30, 0, 0},  // 23: DateCreated
    {ParticleKind::kElement, 1, 1, 94, 0, 0},  // 24: TaxEntity
    {ParticleKind::kElement, 1, 1, 66, 0, 0},  // 25: ProductCompanyTaxID
    {ParticleKind::kElement, 1, 1, 83, 0, 0},  // 26: SoftwareCertificateNumber
    {ParticleKind::kElement, 1, 1, 69, 0, 0},  // 27: ProductID
    {ParticleKind::kElement, 1, 1, 71, 0, 0},  // 28: ProductVersion
    {ParticleKind::kElement, 0, 1, 44, 0, 0},  // 29: HeaderComment
    {ParticleKind::kElement, 0, 1, 102, 0, 0},  // 30: Telephone
    {ParticleKind::kElement, 0, 1, 39, 0, 0},  // 31: Fax
    {ParticleKind::kElement, 0, 1, 36, 0, 0},  // 32: Email
    {ParticleKind::kElement, 0, 1, 112, 0, 0},  // 33: Website
    {ParticleKind::kSequence, 1, 1, -1, 35, 9},  // 34
    {ParticleKind::kElement, 1, 1, 150, 0, 0},  // 35: AccountID
    {ParticleKind::kElement, 1, 1, 10, 0, 0},  // 36: AccountDescription
    {ParticleKind::kElement, 1, 1, 60, 0, 0},  // 37: OpeningDebitBalance
    {ParticleKind::kElement, 1, 1, 59, 0, 0},  // 38: OpeningCreditBalance
    {ParticleKind::kElement, 1, 1, 21, 0, 0},  // 39: ClosingDebitBalance
    {ParticleKind::kElement, 1, 1, 20, 0, 0},  // 40: ClosingCreditBalance
    {ParticleKind::kElement, 1, 1, 124, 0, 0},  // 41: GroupingCategory
    {ParticleKind::kElement, 0, 1, 151, 0, 0},  // 42: GroupingCode
    {ParticleKind::kElement, 0, 1, 152, 0, 0},  // 43: TaxonomyCode
    {ParticleKind::kSequence, 1, 1, -1, 45, 2},  // 44
    {ParticleKind::kElement, 1, 1, 139, 0, 0},  // 45: TaxonomyReference
    {ParticleKind::kElement, 1, kUnbounded, 149, 0, 0},  // 46: Account
    {ParticleKind::kSequence, 1, 1, -1, 48, 12},  // 47
    {ParticleKind::kElement, 1, 1, 28, 0, 0},  // 48: CustomerID
    {ParticleKind::kElement, 1, 1, 115, 0, 0},  // 49: AccountID
    {ParticleKind::kElement, 1, 1, 29, 0, 0},  // 50: CustomerTaxID
    {ParticleKind::kElement, 1, 1, 24, 0, 0},  // 51: CompanyName
    {ParticleKind::kElement, 0, 1, 25, 0, 0},  // 52: Contact
    {ParticleKind::kElement, 1, 1, 153, 0, 0},  // 53: BillingAddress
    {ParticleKind::kElement, 0, kUnbounded, 82, 0, 0},  // 54: ShipToAddress
    {ParticleKind::kElement, 0, 1, 102, 0, 0},  // 55: Telephone
    {ParticleKind::kElement, 0, 1, 39, 0, 0},  // 56: Fax
    {ParticleKind::kElement, 0, 1, 36, 0, 0},  // 57: Email
    {ParticleKind::kElement, 0, 1, 112, 0, 0},  // 58: Website
    {ParticleKind::kElement, 1, 1, 135, 0, 0},  // 59: SelfBillingIndicator
    {ParticleKind::kSequence, 1, 1, -1, 61, 12},  // 60
    {ParticleKind::kElement, 1, 1, 88, 0, 0},  // 61: SupplierID
    {ParticleKind::kElement, 1, 1, 115, 0, 0},  // 62: AccountID
    {ParticleKind::kElement, 1, 1, 89, 0, 0},  // 63: SupplierTaxID
    {ParticleKind::kElement, 1, 1, 24, 0, 0},  // 64: CompanyName
    {ParticleKind::kElement, 0, 1, 25, 0, 0},  // 65: Contact
    {ParticleKind::kElement, 1, 1, 154, 0, 0},  // 66: BillingAddress
    {ParticleKind::kElement, 0, kUnbounded, 155, 0, 0},  // 67: ShipFromAddress
    {ParticleKind::kElement, 0, 1, 102, 0, 0},  // 68: Telephone
    {ParticleKind::kElement, 0, 1, 39, 0, 0},  // 69: Fax
    {ParticleKind::kElement, 0, 1, 36, 0, 0},  // 70: Email
    {ParticleKind::kElement, 0, 1, 112, 0, 0},  // 71: Website
    {ParticleKind::kElement, 1, 1, 135, 0, 0},  // 72: SelfBillingIndicator
    {ParticleKind::kSequence, 1, 1, -1, 74, 6},  // 73
    {ParticleKind::kElement, 1, 1, 134, 0, 0},  // 74: ProductType
    {ParticleKind::kElement, 1, 1, 65, 0, 0},  // 75: ProductCode
    {ParticleKind::kElement, 0, 1, 68, 0, 0},  // 76: ProductGroup
    {ParticleKind::kElement, 1, 1, 67, 0, 0},  // 77: ProductDescription
    {ParticleKind::kElement, 1, 1, 70, 0, 0},  // 78: ProductNumberCode
    {ParticleKind::kElement, 0, 1, 156, 0, 0},  // 79: CustomsDetails
    {ParticleKind::kSequence, 1, 1, -1, 81, 1},  // 80
    {ParticleKind::kElement, 1, kUnbounded, 7, 0, 0},  // 81: TaxTableEntry
    {ParticleKind::kSequence, 1, 1, -1, 83, 6},  // 82
    {ParticleKind::kElement, 1, 1, 140, 0, 0},  // 83: TaxType
    {ParticleKind::kElement, 1, 1, 138, 0, 0},  // 84: TaxCountryRegion
    {ParticleKind::kElement, 1, 1, 157, 0, 0},  // 85: TaxCode
    {ParticleKind::kElement, 1, 1, 158, 0, 0},  // 86: Description
    {ParticleKind::kElement, 0, 1, 97, 0, 0},  // 87: TaxExpirationDate
    {ParticleKind::kChoice, 1, 1, -1, 89, 2},  // 88
    {ParticleKind::kElement, 1, 1, 99, 0, 0},  // 89: TaxPercentage
    {ParticleKind::kElement, 1, 1, 92, 0, 0},  // 90: TaxAmount
    {ParticleKind::kSequence, 1, 1, -1, 92, 6},  // 91
    {ParticleKind::kElement, 1, 1, 74, 0, 0},  // 92: RecordID
    {ParticleKind::kElement, 1, 1, 164, 0, 0},  // 93: AccountID
    {ParticleKind::kElement, 0, 1, 84, 0, 0},  // 94: SourceDocumentID
    {ParticleKind::kElement, 1, 1, 90, 0, 0},  // 95: SystemEntryDate
    {ParticleKind::kElement, 1, 1, 34, 0, 0},  // 96: Description
    {ParticleKind::kElement, 1, 1, 165, 0, 0},  // 97: DebitAmount
    {ParticleKind::kSequence, 1, 1, -1, 99, 6},  // 98
    {ParticleKind::kElement, 1, 1, 74, 0, 0},  // 99: RecordID
    {ParticleKind::kElement, 1, 1, 167, 0, 0},  // 100: AccountID
    {ParticleKind::kElement, 0, 1, 84, 0, 0},  // 101: SourceDocumentID
    {ParticleKind::kElement, 1, 1, 90, 0, 0},  // 102: SystemEntryDate
    {ParticleKind::kElement, 1, 1, 34, 0, 0},  // 103: Description
    {ParticleKind::kElement, 1, 1, 168, 0, 0},  // 104: CreditAmount
    {ParticleKind::kAll, 1, 1, -1, 106, 2},  // 105
    {ParticleKind::kElement, 1, kUnbounded, 163, 0, 0},  // 106: DebitLine
    {ParticleKind::kElement, 1, kUnbounded, 166, 0, 0},  // 107: CreditLine
    {ParticleKind::kSequence, 1, 1, -1, 109, 10},  // 108
    {ParticleKind::kElement, 1, 1, 107, 0, 0},  // 109: TransactionID
    {ParticleKind::kElement, 1, 1, 161, 0, 0},  // 110: Period
    {ParticleKind::kElement, 1, 1, 106, 0, 0},  // 111: TransactionDate
    {ParticleKind::kElement, 1, 1, 85, 0, 0},  // 112: SourceID
    {ParticleKind::kElement, 1, 1, 34, 0, 0},  // 113: Description
    {ParticleKind::kElement, 1, 1, 35, 0, 0},  // 114: DocArchivalNumber
    {ParticleKind::kElement, 1, 1, 142, 0, 0},  // 115: TransactionType
    {ParticleKind::kElement, 1, 1, 40, 0, 0},  // 116: GLPostingDate
    {ParticleKind::kChoice, 1, 1, -1, 119, 2},  // 117
    {ParticleKind::kElement, 1, 1, 162, 0, 0},  // 118: Lines
    {ParticleKind::kElement, 0, 1, 28, 0, 0},  // 119: CustomerID
    {ParticleKind::kElement, 0, 1, 88, 0, 0},  // 120: SupplierID
    {ParticleKind::kSequence, 1, 1, -1, 122, 3},  // 121
    {ParticleKind::kElement, 1, 1, 48, 0, 0},  // 122: JournalID
    {ParticleKind::kElement, 1, 1, 34, 0, 0},  // 123: Description
    {ParticleKind::kElement, 0, kUnbounded, 160, 0, 0},  // 124: Transaction
    {ParticleKind::kSequence, 1, 1, -1, 126, 4},  // 125
    {ParticleKind::kElement, 1, 1, 57, 0, 0},  // 126: NumberOfEntries
    {ParticleKind::kElement, 1, 1, 104, 0, 0},  // 127: TotalDebit
    {ParticleKind::kElement, 1, 1, 103, 0, 0},  // 128: TotalCredit
    {ParticleKind::kElement, 0, kUnbounded, 159, 0, 0},  // 129: Journal
    {ParticleKind::kSequence, 1, 1, -1, 131, 5},  // 130
    {ParticleKind::kElement, 1, 1, 126, 0, 0},  // 131: InvoiceStatus
    {ParticleKind::kElement, 1, 1, 47, 0, 0},  // 132: InvoiceStatusDate
    {ParticleKind::kElement, 0, 1, 73, 0, 0},  // 133: Reason
    {ParticleKind::kElement, 1, 1, 85, 0, 0},  // 134: SourceID
    {ParticleKind::kElement, 1, 1, 172, 0, 0},  // 135: SourceBilling
    {ParticleKind::kSequence, 1, 1, -1, 137, 18},  // 136
    {ParticleKind::kElement, 1, 1, 49, 0, 0},  // 137: LineNumber
    {ParticleKind::kElement, 0, kUnbounded, 175, 0, 0},  // 138: OrderReferences
    {ParticleKind::kElement, 1, 1, 65, 0, 0},  // 139: ProductCode
    {ParticleKind::kElement, 1, 1, 67, 0, 0},  // 140: ProductDescription
    {ParticleKind::kElement, 1, 1, 72, 0, 0},  // 141: Quantity
    {ParticleKind::kElement, 1, 1, 108, 0, 0},  // 142: UnitOfMeasure
    {ParticleKind::kElement, 1, 1, 109, 0, 0},  // 143: UnitPrice
    {ParticleKind::kElement, 0, 1, 93, 0, 0},  // 144: TaxBase
    {ParticleKind::kElement, 1, 1, 100, 0, 0},  // 145: TaxPointDate
    {ParticleKind::kElement, 0, kUnbounded, 176, 0, 0},  // 146: References
    {ParticleKind::kElement, 1, 1, 34, 0, 0},  // 147: Description
    {ParticleKind::kElement, 0, 1, 177, 0, 0},  // 148: ProductSerialNumber
    {ParticleKind::kChoice, 1, 1, -1, 155, 2},  // 149
    {ParticleKind::kElement, 1, 1, 178, 0, 0},  // 150: Tax
    {ParticleKind::kElement, 0, 1, 96, 0, 0},  // 151: TaxExemptionReason
    {ParticleKind::kElement, 0, 1, 95, 0, 0},  // 152: TaxExemptionCode
    {ParticleKind::kElement, 0, 1, 78, 0, 0},  // 153: SettlementAmount
    {ParticleKind::kElement, 0, 1, 179, 0, 0},  // 154: CustomsInformation
    {ParticleKind::kElement, 1, 1, 31, 0, 0},  // 155: DebitAmount
    {ParticleKind::kElement, 1, 1, 26, 0, 0},  // 156: CreditAmount
    {ParticleKind::kSequence, 1, 1, -1, 158, 6},  // 157
    {ParticleKind::kElement, 1, 1, 98, 0, 0},  // 158: TaxPayable
    {ParticleKind::kElement, 1, 1, 56, 0, 0},  // 159: NetTotal
    {ParticleKind::kElement, 1, 1, 41, 0, 0},  // 160: GrossTotal
    {ParticleKind::kElement, 0, 1, 181, 0, 0},  // 161: Currency
    {ParticleKind::kElement, 0, kUnbounded, 182, 0, 0},  // 162: Settlement
    {ParticleKind::kElement, 0, kUnbounded, 183, 0, 0},  // 163: Payment
    {ParticleKind::kSequence, 1, 1, -1, 165, 21},  // 164
    {ParticleKind::kElement, 1, 1, 125, 0, 0},  // 165: InvoiceNo
    {ParticleKind::kElement, 1, 1, 14, 0, 0},  // 166: ATCUD
    {ParticleKind::kElement, 1, 1, 171, 0, 0},  // 167: DocumentStatus
    {ParticleKind::kElement, 1, 1, 42, 0, 0},  // 168: Hash
    {ParticleKind::kElement, 1, 1, 43, 0, 0},  // 169: HashControl
    {ParticleKind::kElement, 0, 1, 133, 0, 0},  // 170: Period
    {ParticleKind::kElement, 1, 1, 46, 0, 0},  // 171: InvoiceDate
    {ParticleKind::kElement, 1, 1, 127, 0, 0},  // 172: InvoiceType
    {ParticleKind::kElement, 1, 1, 173, 0, 0},  // 173: SpecialRegimes
    {ParticleKind::kElement, 1, 1, 85, 0, 0},  // 174: SourceID
    {ParticleKind::kElement, 0, 1, 122, 0, 0},  // 175: EACCode
    {ParticleKind::kElement, 1, 1, 90, 0, 0},  // 176: SystemEntryDate
    {ParticleKind::kElement, 0, 1, 107, 0, 0},  // 177: TransactionID
    {ParticleKind::kElement, 1, 1, 28, 0, 0},  // 178: CustomerID
    {ParticleKind::kElement, 0, 1, 81, 0, 0},  // 179: ShipTo
    {ParticleKind::kElement, 0, 1, 79, 0, 0},  // 180: ShipFrom
    {ParticleKind::kElement, 0, 1, 53, 0, 0},  // 181: MovementEndTime
    {ParticleKind::kElement, 0, 1, 54, 0, 0},  // 182: MovementStartTime
    {ParticleKind::kElement, 1, kUnbounded, 174, 0, 0},  // 183: Line
    {ParticleKind::kElement, 1, 1, 180, 0, 0},  // 184: DocumentTotals
    {ParticleKind::kElement, 0, kUnbounded, 184, 0, 0},  // 185: WithholdingTax
    {ParticleKind::kSequence, 1, 1, -1, 187, 4},  // 186
    {ParticleKind::kElement, 1, 1, 57, 0, 0},  // 187: NumberOfEntries
    {ParticleKind::kElement, 1, 1, 104, 0, 0},  // 188: TotalDebit
    {ParticleKind::kElement, 1, 1, 103, 0, 0},  // 189: TotalCredit
    {ParticleKind::kElement, 0, kUnbounded, 170, 0, 0},  // 190: Invoice
    {ParticleKind::kSequence, 1, 1, -1, 192, 5},  // 191
    {ParticleKind::kElement, 1, 1, 128, 0, 0},  // 192: MovementStatus
    {ParticleKind::kElement, 1, 1, 55, 0, 0},  // 193: MovementStatusDate
    {ParticleKind::kElement, 0, 1, 73, 0, 0},  // 194: Reason
    {ParticleKind::kElement, 1, 1, 85, 0, 0},  // 195: SourceID
    {ParticleKind::kElement, 1, 1, 188, 0, 0},  // 196: SourceBilling
    {ParticleKind::kSequence, 1, 1, -1, 198, 15},  // 197
    {ParticleKind::kElement, 1, 1, 49, 0, 0},  // 198: LineNumber
    {ParticleKind::kElement, 0, kUnbounded, 190, 0, 0},  // 199: OrderReferences
    {ParticleKind::kElement, 1, 1, 65, 0, 0},  // 200: ProductCode
    {ParticleKind::kElement, 1, 1, 67, 0, 0},  // 201: ProductDescription
    {ParticleKind::kElement, 1, 1, 72, 0, 0},  // 202: Quantity
    {ParticleKind::kElement, 1, 1, 108, 0, 0},  // 203: UnitOfMeasure
    {ParticleKind::kElement, 1, 1, 109, 0, 0},  // 204: UnitPrice
    {ParticleKind::kElement, 1, 1, 34, 0, 0},  // 205: Description
    {ParticleKind::kElement, 0, 1, 191, 0, 0},  // 206: ProductSerialNumber
    {ParticleKind::kChoice, 1, 1, -1, 213, 2},  // 207
    {ParticleKind::kElement, 0, 1, 192, 0, 0},  // 208: Tax
    {ParticleKind::kElement, 0, 1, 96, 0, 0},  // 209: TaxExemptionReason
    {ParticleKind::kElement, 0, 1, 95, 0, 0},  // 210: TaxExemptionCode
    {ParticleKind::kElement, 0, 1, 78, 0, 0},  // 211: SettlementAmount
    {ParticleKind::kElement, 0, 1, 193, 0, 0},  // 212: CustomsInformation
    {ParticleKind::kElement, 1, 1, 31, 0, 0},  // 213: DebitAmount
    {ParticleKind::kElement, 1, 1, 26, 0, 0},  // 214: CreditAmount
    {ParticleKind::kSequence, 1, 1, -1, 216, 4},  // 215
    {ParticleKind::kElement, 1, 1, 98, 0, 0},  // 216: TaxPayable
    {ParticleKind::kElement, 1, 1, 56, 0, 0},  // 217: NetTotal
    {ParticleKind::kElement, 1, 1, 41, 0, 0},  // 218: GrossTotal
    {ParticleKind::kElement, 0, 1, 195, 0, 0},  // 219: Currency
    {ParticleKind::kSequence, 1, 1, -1, 221, 21},  // 220
    {ParticleKind::kElement, 1, 1, 121, 0, 0},  // 221: DocumentNumber
    {ParticleKind::kElement, 1, 1, 14, 0, 0},  // 222: ATCUD
    {ParticleKind::kElement, 1, 1, 187, 0, 0},  // 223: DocumentStatus
    {ParticleKind::kElement, 1, 1, 42, 0, 0},  // 224: Hash
    {ParticleKind::kElement, 1, 1, 43, 0, 0},  // 225: HashControl
    {ParticleKind::kElement, 0, 1, 133, 0, 0},  // 226: Period
    {ParticleKind::kElement, 1, 1, 52, 0, 0},  // 227: MovementDate
    {ParticleKind::kElement, 1, 1, 129, 0, 0},  // 228: MovementType
    {ParticleKind::kElement, 1, 1, 90, 0, 0},  // 229: SystemEntryDate
    {ParticleKind::kElement, 0, 1, 107, 0, 0},  // 230: TransactionID
    {ParticleKind::kChoice, 1, 1, -1, 242, 2},  // 231
    {ParticleKind::kElement, 1, 1, 85, 0, 0},  // 232: SourceID
    {ParticleKind::kElement, 0, 1, 122, 0, 0},  // 233: EACCode
    {ParticleKind::kElement, 0, 1, 51, 0, 0},  // 234: MovementComments
    {ParticleKind::kElement, 0, 1, 81, 0, 0},  // 235: ShipTo
    {ParticleKind::kElement, 0, 1, 79, 0, 0},  // 236: ShipFrom
    {ParticleKind::kElement, 0, 1, 53, 0, 0},  // 237: MovementEndTime
    {ParticleKind::kElement, 1, 1, 54, 0, 0},  // 238: MovementStartTime
    {ParticleKind::kElement, 0, 1, 15, 0, 0},  // 239: ATDocCodeID
    {ParticleKind::kElement, 1, kUnbounded, 189, 0, 0},  // 240: Line
    {ParticleKind::kElement, 1, 1, 194, 0, 0},  // 241: DocumentTotals
    {ParticleKind::kElement, 1, 1, 28, 0, 0},  // 242: CustomerID
    {ParticleKind::kElement, 1, 1, 88, 0, 0},  // 243: SupplierID
    {ParticleKind::kSequence, 1, 1, -1, 245, 3},  // 244
    {ParticleKind::kElement, 1, 1, 58, 0, 0},  // 245: NumberOfMovementLines
    {ParticleKind::kElement, 1, 1, 105, 0, 0},  // 246: TotalQuantityIssued
    {ParticleKind::kElement, 0, kUnbounded, 186, 0, 0},  // 247: StockMovement
    {ParticleKind::kSequence, 1, 1, -1, 249, 5},  // 248
    {ParticleKind::kElement, 1, 1, 144, 0, 0},  // 249: WorkStatus
    {ParticleKind::kElement, 1, 1, 114, 0, 0},  // 250: WorkStatusDate
    {ParticleKind::kElement, 0, 1, 73, 0, 0},  // 251: Reason
    {ParticleKind::kElement, 1, 1, 85, 0, 0},  // 252: SourceID
    {ParticleKind::kElement, 1, 1, 199, 0, 0},  // 253: SourceBilling
    {ParticleKind::kSequence, 1, 1, -1, 255, 18},  // 254
    {ParticleKind::kElement, 1, 1, 49, 0, 0},  // 255: LineNumber
    {ParticleKind::kElement, 0, kUnbounded, 201, 0, 0},  // 256: OrderReferences
    {ParticleKind::kElement, 1, 1, 65, 0, 0},  // 257: ProductCode
    {ParticleKind::kElement, 1, 1, 67, 0, 0},  // 258: ProductDescription
    {ParticleKind::kElement, 1, 1, 72, 0, 0},  // 259: Quantity
    {ParticleKind::kElement, 1, 1, 108, 0, 0},  // 260: UnitOfMeasure
    {ParticleKind::kElement, 1, 1, 109, 0, 0},  // 261: UnitPrice
    {ParticleKind::kElement, 0, 1, 93, 0, 0},  // 262: TaxBase
    {ParticleKind::kElement, 1, 1, 100, 0, 0},  // 263: TaxPointDate
    {ParticleKind::kElement, 0, kUnbounded, 202, 0, 0},  // 264: References
    {ParticleKind::kElement, 1, 1, 34, 0, 0},  // 265: Description
    {ParticleKind::kElement, 0, 1, 203, 0, 0},  // 266: ProductSerialNumber
    {ParticleKind::kChoice, 1, 1, -1, 273, 2},  // 267
    {ParticleKind::kElement, 0, 1, 204, 0, 0},  // 268: Tax
    {ParticleKind::kElement, 0, 1, 96, 0, 0},  // 269: TaxExemptionReason
    {ParticleKind::kElement, 0, 1, 95, 0, 0},  // 270: TaxExemptionCode
    {ParticleKind::kElement, 0, 1, 78, 0, 0},  // 271: SettlementAmount
    {ParticleKind::kElement, 0, 1, 205, 0, 0},  // 272: CustomsInformation
    {ParticleKind::kElement, 1, 1, 31, 0, 0},  // 273: DebitAmount
    {ParticleKind::kElement, 1, 1, 26, 0, 0},  // 274: CreditAmount
    {ParticleKind::kSequence, 1, 1, -1, 276, 4},  // 275
    {ParticleKind::kElement, 1, 1, 98, 0, 0},  // 276: TaxPayable
    {ParticleKind::kElement, 1, 1, 56, 0, 0},  // 277: NetTotal
    {ParticleKind::kElement, 1, 1, 41, 0, 0},  // 278: GrossTotal
    {ParticleKind::kElement, 0, 1, 207, 0, 0},  // 279: Currency
    {ParticleKind::kSequence, 1, 1, -1, 281, 15},  // 280
    {ParticleKind::kElement, 1, 1, 121, 0, 0},  // 281: DocumentNumber
    {ParticleKind::kElement, 1, 1, 14, 0, 0},  // 282: ATCUD
    {ParticleKind::kElement, 1, 1, 198, 0, 0},  // 283: DocumentStatus
    {ParticleKind::kElement, 1, 1, 42, 0, 0},  // 284: Hash
    {ParticleKind::kElement, 1, 1, 43, 0, 0},  // 285: HashControl
    {ParticleKind::kElement, 0, 1, 133, 0, 0},  // 286: Period
    {ParticleKind::kElement, 1, 1, 113, 0, 0},  // 287: WorkDate
    {ParticleKind::kElement, 1, 1, 145, 0, 0},  // 288: WorkType
    {ParticleKind::kElement, 1, 1, 85, 0, 0},  // 289: SourceID
    {ParticleKind::kElement, 0, 1, 122, 0, 0},  // 290: EACCode
    {ParticleKind::kElement, 1, 1, 90, 0, 0},  // 291: SystemEntryDate
    {ParticleKind::kElement, 0, 1, 107, 0, 0},  // 292: TransactionID
    {ParticleKind::kElement, 1, 1, 28, 0, 0},  // 293: CustomerID
    {ParticleKind::kElement, 1, kUnbounded, 200, 0, 0},  // 294: Line
    {ParticleKind::kElement, 1, 1, 206, 0, 0},  // 295: DocumentTotals
    {ParticleKind::kSequence, 1, 1, -1, 297, 4},  // 296
    {ParticleKind::kElement, 1, 1, 57, 0, 0},  // 297: NumberOfEntries
    {ParticleKind::kElement, 1, 1, 104, 0, 0},  // 298: TotalDebit
    {ParticleKind::kElement, 1, 1, 103, 0, 0},  // 299: TotalCredit
    {ParticleKind::kElement, 0, kUnbounded, 197, 0, 0},  // 300: WorkDocument
    {ParticleKind::kSequence, 1, 1, -1, 302, 5},  // 301
    {ParticleKind::kElement, 1, 1, 132, 0, 0},  // 302: PaymentStatus
    {ParticleKind::kElement, 1, 1, 63, 0, 0},  // 303: PaymentStatusDate
    {ParticleKind::kElement, 0, 1, 73, 0, 0},  // 304: Reason
    {ParticleKind::kElement, 1, 1, 85, 0, 0},  // 305: SourceID
    {ParticleKind::kElement, 1, 1, 212, 0, 0},  // 306: SourcePayment
    {ParticleKind::kSequence, 1, 1, -1, 308, 3},  // 307
    {ParticleKind::kElement, 1, 1, 62, 0, 0},  // 308: OriginatingON
    {ParticleKind::kElement, 1, 1, 46, 0, 0},  // 309: InvoiceDate
    {ParticleKind::kElement, 0, 1, 34, 0, 0},  // 310: Description
    {ParticleKind::kSequence, 1, 1, -1, 312, 7},  // 311
    {ParticleKind::kElement, 1, 1, 49, 0, 0},  // 312: LineNumber
    {ParticleKind::kElement, 1, kUnbounded, 215, 0, 0},  // 313: SourceDocumentID
    {ParticleKind::kElement, 0, 1, 78, 0, 0},  // 314: SettlementAmount
    {ParticleKind::kChoice, 1, 1, -1, 319, 2},  // 315
    {ParticleKind::kElement, 0, 1, 216, 0, 0},  // 316: Tax
    {ParticleKind::kElement, 0, 1, 96, 0, 0},  // 317: TaxExemptionReason
    {ParticleKind::kElement, 0, 1, 95, 0, 0},  // 318: TaxExemptionCode
    {ParticleKind::kElement, 1, 1, 31, 0, 0},  // 319: DebitAmount
    {ParticleKind::kElement, 1, 1, 26, 0, 0},  // 320: CreditAmount
    {ParticleKind::kSequence, 1, 1, -1, 322, 1},  // 321
    {ParticleKind::kElement, 1, 1, 78, 0, 0},  // 322: SettlementAmount
    {ParticleKind::kSequence, 1, 1, -1, 324, 5},  // 323
    {ParticleKind::kElement, 1, 1, 98, 0, 0},  // 324: TaxPayable
    {ParticleKind::kElement, 1, 1, 56, 0, 0},  // 325: NetTotal
    {ParticleKind::kElement, 1, 1, 41, 0, 0},  // 326: GrossTotal
    {ParticleKind::kElement, 0, 1, 218, 0, 0},  // 327: Settlement
    {ParticleKind::kElement, 0, 1, 219, 0, 0},  // 328: Currency
    {ParticleKind::kSequence, 1, 1, -1, 330, 16},  // 329
    {ParticleKind::kElement, 1, 1, 131, 0, 0},  // 330: PaymentRefNo
    {ParticleKind::kElement, 1, 1, 14, 0, 0},  // 331: ATCUD
    {ParticleKind::kElement, 0, 1, 133, 0, 0},  // 332: Period
    {ParticleKind::kElement, 0, 1, 107, 0, 0},  // 333: TransactionID
    {ParticleKind::kElement, 1, 1, 106, 0, 0},  // 334: TransactionDate
    {ParticleKind::kElement, 1, 1, 210, 0, 0},  // 335: PaymentType
    {ParticleKind::kElement, 0, 1, 34, 0, 0},  // 336: Description
    {ParticleKind::kElement, 0, 1, 91, 0, 0},  // 337: SystemID
    {ParticleKind::kElement, 1, 1, 211, 0, 0},  // 338: DocumentStatus
    {ParticleKind::kElement, 0, kUnbounded, 213, 0, 0},  // 339: PaymentMethod
    {ParticleKind::kElement, 1, 1, 85, 0, 0},  // 340: SourceID
    {ParticleKind::kElement, 1, 1, 90, 0, 0},  // 341: SystemEntryDate
    {ParticleKind::kElement, 1, 1, 28, 0, 0},  // 342: CustomerID
    {ParticleKind::kElement, 1, kUnbounded, 214, 0, 0},  // 343: Line
    {ParticleKind::kElement, 1, 1, 217, 0, 0},  // 344: DocumentTotals
    {ParticleKind::kElement, 0, kUnbounded, 220, 0, 0},  // 345: WithholdingTax
    {ParticleKind::kSequence, 1, 1, -1, 347, 4},  // 346
    {ParticleKind::kElement, 1, 1, 57, 0, 0},  // 347: NumberOfEntries
    {ParticleKind::kElement, 1, 1, 104, 0, 0},  // 348: TotalDebit
    {ParticleKind::kElement, 1, 1, 103, 0, 0},  // 349: TotalCredit
    {ParticleKind::kElement, 0, kUnbounded, 209, 0, 0},  // 350: Payment
    {ParticleKind::kSequence, 1, 1, -1, 352, 4},  // 351
    {ParticleKind::kElement, 0, 1, 169, 0, 0},  // 352: SalesInvoices
    {ParticleKind::kElement, 0, 1, 185, 0, 0},  // 353: MovementOfGoods
    {ParticleKind::kElement, 0, 1, 196, 0, 0},  // 354: WorkingDocuments
    {ParticleKind::kElement, 0, 1, 208, 0, 0},  // 355: Payments
    {ParticleKind::kSequence, 1, 1, -1, 357, 7},  // 356
    {ParticleKind::kElement, 0, 1, 17, 0, 0},  // 357: BuildingNumber
    {ParticleKind::kElement, 0, 1, 87, 0, 0},  // 358: StreetName
    {ParticleKind::kElement, 1, 1, 12, 0, 0},  // 359: AddressDetail
    {ParticleKind::kElement, 1, 1, 19, 0, 0},  // 360: City
    {ParticleKind::kElement, 1, 1, 64, 0, 0},  // 361: PostalCode
    {ParticleKind::kElement, 0, 1, 76, 0, 0},  // 362: Region
    {ParticleKind::kElement, 1, 1, 119, 0, 0},  // 363: Country
    {ParticleKind::kSequence, 1, 1, -1, 365, 7},  // 364
    {ParticleKind::kElement, 0, 1, 17, 0, 0},  // 365: BuildingNumber
    {ParticleKind::kElement, 0, 1, 87, 0, 0},  // 366: StreetName
    {ParticleKind::kElement, 1, 1, 12, 0, 0},  // 367: AddressDetail
    {ParticleKind::kElement, 1, 1, 19, 0, 0},  // 368: City
    {ParticleKind::kElement, 1, 1, 64, 0, 0},  // 369: PostalCode
    {ParticleKind::kElement, 0, 1, 76, 0, 0},  // 370: Region
    {ParticleKind::kElement, 1, 1, 221, 0, 0},  // 371: Country
    {ParticleKind::kSequence, 1, 1, -1, 373, 3},  // 372
    {ParticleKind::kElement, 1, 1, 120, 0, 0},  // 373: CurrencyCode
    {ParticleKind::kElement, 1, 1, 27, 0, 0},  // 374: CurrencyAmount
    {ParticleKind::kElement, 1, 1, 38, 0, 0},  // 375: ExchangeRate
    {ParticleKind::kSequence, 1, 1, -1, 377, 2},  // 376
    {ParticleKind::kElement, 0, kUnbounded, 22, 0, 0},  // 377: CNCode
    {ParticleKind::kElement, 0, kUnbounded, 110, 0, 0},  // 378: UNNumber
    {ParticleKind::kSequence, 1, 1, -1, 380, 2},  // 379
    {ParticleKind::kElement, 0, kUnbounded, 13, 0, 0},  // 380: ARCNo
    {ParticleKind::kElement, 0, 1, 45, 0, 0},  // 381: IECAmount
    {ParticleKind::kSequence, 1, 1, -1, 383, 4},  // 382
    {ParticleKind::kElement, 1, 1, 222, 0, 0},  // 383: TaxType
    {ParticleKind::kElement, 1, 1, 138, 0, 0},  // 384: TaxCountryRegion
    {ParticleKind::kElement, 1, 1, 223, 0, 0},  // 385: TaxCode
    {ParticleKind::kElement, 1, 1, 99, 0, 0},  // 386: TaxPercentage
    {ParticleKind::kSequence, 1, 1, -1, 388, 2},  // 387
    {ParticleKind::kElement, 0, 1, 62, 0, 0},  // 388: OriginatingON
    {ParticleKind::kElement, 0, 1, 61, 0, 0},  // 389: OrderDate
    {ParticleKind::kSequence, 1, 1, -1, 391, 3},  // 390
    {ParticleKind::kElement, 0, 1, 130, 0, 0},  // 391: PaymentMechanism
    {ParticleKind::kElement, 1, 1, 224, 0, 0},  // 392: PaymentAmount
    {ParticleKind::kElement, 1, 1, 225, 0, 0},  // 393: PaymentDate
    {ParticleKind::kSequence, 1, 1, -1, 395, 4},  // 394
    {ParticleKind::kElement, 1, 1, 140, 0, 0},  // 395: TaxType
    {ParticleKind::kElement, 1, 1, 138, 0, 0},  // 396: TaxCountryRegion
    {ParticleKind::kElement, 1, 1, 226, 0, 0},  // 397: TaxCode
    {ParticleKind::kChoice, 1, 1, -1, 399, 2},  // 398
    {ParticleKind::kElement, 1, 1, 99, 0, 0},  // 399: TaxPercentage
    {ParticleKind::kElement, 1, 1, 92, 0, 0},  // 400: TaxAmount
    {ParticleKind::kSequence, 1, 1, -1, 402, 1},  // 401
    {ParticleKind::kElement, 1, kUnbounded, 77, 0, 0},  // 402: SerialNumber
    {ParticleKind::kSequence, 1, 1, -1, 404, 2},  // 403
    {ParticleKind::kElement, 0, 1, 75, 0, 0},  // 404: Reference
    {ParticleKind::kElement, 0, 1, 73, 0, 0},  // 405: Reason
    {ParticleKind::kSequence, 1, 1, -1, 407, 4},  // 406
    {ParticleKind::kElement, 0, 1, 227, 0, 0},  // 407: SettlementDiscount
    {ParticleKind::kElement, 0, 1, 228, 0, 0},  // 408: SettlementAmount
    {ParticleKind::kElement, 0, 1, 229, 0, 0},  // 409: SettlementDate
    {ParticleKind::kElement, 0, 1, 230, 0, 0},  // 410: PaymentTerms
    {ParticleKind::kSequence, 1, 1, -1, 412, 4},  // 411
    {ParticleKind::kElement, 0, kUnbounded, 33, 0, 0},  // 412: DeliveryID
    {ParticleKind::kElement, 0, 1, 32, 0, 0},  // 413: DeliveryDate
    {ParticleKind::kSequence, 0, kUnbounded, -1, 416, 2},  // 414
    {ParticleKind::kElement, 0, 1, 11, 0, 0},  // 415: Address
    {ParticleKind::kElement, 0, 1, 111, 0, 0},  // 416: WarehouseID
    {ParticleKind::kElement, 0, 1, 50, 0, 0},  // 417: LocationID
    {ParticleKind::kSequence, 1, 1, -1, 419, 3},  // 418
    {ParticleKind::kElement, 1, 1, 135, 0, 0},  // 419: SelfBillingIndicator
    {ParticleKind::kElement, 1, 1, 117, 0, 0},  // 420: CashVATSchemeIndicator
    {ParticleKind::kElement, 1, 1, 141, 0, 0},  // 421: ThirdPartiesBillingIndicator
    {ParticleKind::kSequence, 1, 1, -1, 423, 4},  // 422
    {ParticleKind::kElement, 1, 1, 140, 0, 0},  // 423: TaxType
    {ParticleKind::kElement, 1, 1, 138, 0, 0},  // 424: TaxCountryRegion
    {ParticleKind::kElement, 1, 1, 137, 0, 0},  // 425: TaxCode
    {ParticleKind::kChoice, 1, 1, -1, 427, 2},  // 426
    {ParticleKind::kElement, 1, 1, 99, 0, 0},  // 427: TaxPercentage
    {ParticleKind::kElement, 1, 1, 92, 0, 0},  // 428: TaxAmount
    {ParticleKind::kSequence, 1, 1, -1, 430, 3},  // 429
    {ParticleKind::kElement, 0, 1, 143, 0, 0},  // 430: WithholdingTaxType
    {ParticleKind::kElement, 0, 1, 231, 0, 0},  // 431: WithholdingTaxDescription
    {ParticleKind::kElement, 1, 1, 232, 0, 0},  // 432: WithholdingTaxAmount
};

// Complex types: name, root particle, first assertion, assertions.
constexpr ComplexType kComplexTypes[] = {
    {"AddressStructure", 356, 0, 0},  // 0
    {"CustomerAddressStructure", 364, 0, 0},  // 1
    {"Currency", 372, 0, 0},  // 2
    {"CustomsDetails", 376, 0, 0},  // 3
    {"CustomsInformation", 379, 0, 0},  // 4
    {"MovementTax", 382, 0, 0},  // 5
    {"OrderReferences", 387, 0, 0},  // 6
    {"PaymentMethod", 390, 0, 0},  // 7
    {"PaymentTax", 394, 0, 0},  // 8
    {"ProductSerialNumber", 401, 0, 0},  // 9
    {"References", 403, 0, 0},  // 10
    {"Settlement", 406, 0, 0},  // 11
    {"ShippingPointStructure", 411, 0, 0},  // 12
    {"SpecialRegimes", 418, 0, 0},  // 13
    {"Tax", 422, 0, 0},  // 14
    {"WithholdingTax", 429, 0, 0},  // 15
    {"AuditFile", 6, 0, 0},  // 16
    {"AuditFile/MasterFiles", 0, 0, 0},  // 17
    {"Header", 11, 0, 0},  // 18
    {"GeneralLedgerAccounts", 44, 0, 0},  // 19
    {"GeneralLedgerAccounts/Account", 34, 0, 2},  // 20
    {"Customer", 47, 0, 0},  // 21
    {"Supplier", 60, 0, 0},  // 22
    {"Product", 73, 0, 0},  // 23
    {"TaxTable", 80, 0, 0},  // 24
    {"TaxTableEntry", 82, 0, 0},  // 25
    {"GeneralLedgerEntries", 125, 0, 0},  // 26
    {"GeneralLedgerEntries/Journal", 121, 0, 0},  // 27
    {"GeneralLedgerEntries/Journal/Transaction", 108, 0, 0},  // 28
    {"GeneralLedgerEntries/Journal/Transaction/Lines", 105, 0, 0},  // 29
    {"GeneralLedgerEntries/Journal/Transaction/Lines/DebitLine", 91, 0, 0},  // 30
    {"GeneralLedgerEntries/Journal/Transaction/Lines/CreditLine", 98, 0, 0},  // 31
    {"SourceDocuments", 351, 0, 0},  // 32
    {"SourceDocuments/SalesInvoices", 186, 0, 0},  // 33
    {"SourceDocuments/SalesInvoices/Invoice", 164, 0, 0},  // 34
    {"SourceDocuments/SalesInvoices/Invoice/DocumentStatus", 130, 0, 0},  // 35
    {"SourceDocuments/SalesInvoices/Invoice/Line", 136, 2, 5},  // 36
    {"SourceDocuments/SalesInvoices/Invoice/DocumentTotals", 157, 0, 0},  // 37
    {"SourceDocuments/MovementOfGoods", 244, 0, 0},  // 38
    {"SourceDocuments/MovementOfGoods/StockMovement", 220, 0, 0},  // 39
    {"SourceDocuments/MovementOfGoods/StockMovement/DocumentStatus", 191, 0, 0},  // 40
    {"SourceDocuments/MovementOfGoods/StockMovement/Line", 197, 7, 2},  // 41
    {"SourceDocuments/MovementOfGoods/StockMovement/DocumentTotals", 215, 0, 0},  // 42
    {"SourceDocuments/WorkingDocuments", 296, 0, 0},  // 43
    {"SourceDocuments/WorkingDocuments/WorkDocument", 280, 0, 0},  // 44
    {"SourceDocuments/WorkingDocuments/WorkDocument/DocumentStatus", 248, 0, 0},  // 45
    {"SourceDocuments/WorkingDocuments/WorkDocument/Line", 254, 9, 5},  // 46
    {"SourceDocuments/WorkingDocuments/WorkDocument/DocumentTotals", 275, 0, 0},  // 47
    {"SourceDocuments/Payments", 346, 0, 0},  // 48
    {"SourceDocuments/Payments/Payment", 329, 18, 1},  // 49
    {"SourceDocuments/Payments/Payment/DocumentStatus", 301, 0, 0},  // 50
    {"SourceDocuments/Payments/Payment/Line", 311, 14, 4},  // 51
    {"SourceDocuments/Payments/Payment/Line/SourceDocumentID", 307, 0, 0},  // 52
    {"SourceDocuments/Payments/Payment/DocumentTotals", 323, 0, 0},  // 53
    {"SourceDocuments/Payments/Payment/DocumentTotals/Settlement", 321, 0, 0},  // 54
};

constexpr std::string_view kEnumerations[] = {
    "GR",  // 0
    "GA",  // 1
    "GM",  // 2
    "AR",  // 3
    "AA",  // 4
    "AM",  // 5
    "N",  // 6
    "S",  // 7
    "A",  // 8
    "R",  // 9
    "F",  // 10
    "FT",  // 11
    "FS",  // 12
    "FR",  // 13
    "ND",  // 14
    "NC",  // 15
    "VD",  // 16
    "TV",  // 17
    "TD",  // 18
    "AA",  // 19
    "DA",  // 20
    "RP",  // 21
    "RE",  // 22
    "CS",  // 23
    "LD",  // 24
    "RA",  // 25
    "N",  // 26
    "T",  // 27
    "A",  // 28
    "F",  // 29
    "R",  // 30
    "GR",  // 31
    "GT",  // 32
    "GA",  // 33
    "GC",  // 34
    "GD",  // 35
    "CC",  // 36
    "CD",  // 37
    "CH",  // 38
    "CI",  // 39
    "CO",  // 40
    "CS",  // 41
    "DE",  // 42
    "LC",  // 43
    "MB",  // 44
    "NU",  // 45
    "OU",  // 46
    "PR",  // 47
    "TB",  // 48
    "TR",  // 49
    "N",  // 50
    "A",  // 51
    "P",  // 52
    "S",  // 53
    "O",  // 54
    "E",  // 55
    "I",  // 56
    "C",  // 57
    "E",  // 58
    "F",  // 59
    "I",  // 60
    "P",  // 61
    "R",  // 62
    "S",  // 63
    "T",  // 64
    "S",  // 65
    "M",  // 66
    "N",  // 67
    "O",  // 68
    "IVA",  // 69
    "IS",  // 70
    "NS",  // 71
    "N",  // 72
    "R",  // 73
    "A",  // 74
    "J",  // 75
    "IRS",  // 76
    "IRC",  // 77
    "IS",  // 78
    "N",  // 79
    "A",  // 80
    "F",  // 81
    "CM",  // 82
    "CC",  // 83
    "FC",  // 84
    "FO",  // 85
    "NE",  // 86
    "OU",  // 87
    "OR",  // 88
    "PF",  // 89
    "DC",  // 90
    "RP",  // 91
    "RE",  // 92
    "CS",  // 93
    "LD",  // 94
    "RA",  // 95
    "EUR",  // 96
    "IVA",  // 97
    "NS",  // 98
    "RC",  // 99
    "RG",  // 100
    "P",  // 101
    "I",  // 102
    "M",  // 103
    "P",  // 104
    "I",  // 105
    "M",  // 106
};

constexpr SimpleType kSimpleTypes[] = {
    // 0
    {.name = "SAFdateTimeType",
     .base = Builtin::kDateTime,
     .white_space = WhiteSpace::kCollapse},
    // 1
    {.name = "SAFdateType",
     .base = Builtin::kDate,
     .white_space = WhiteSpace::kCollapse},
    // 2
    {.name = "SAFdecimalType",
     .base = Builtin::kDecimal,
     .white_space = WhiteSpace::kCollapse,
     .min_inclusive = "0.00"},
    // 3
    {.name = "SAFmonetaryType",
     .base = Builtin::kDecimal,
     .white_space = WhiteSpace::kCollapse,
     .min_inclusive = "0.00"},
    // 4
    {.name = "CustomerCountry",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .pattern = "AD|AE|AF|AG|AI|AL|AM|AO|AQ|AR|AS|AT|AU|AW|AX|AZ|BA|BB|BD|BE|BF|BG|BH|BI|BJ|BL|BM|BN|BO|BQ|BR|BS|BT|BV|BW|BY|BZ|CA|CC|CD|CF|CG|CH|CI|CK|CL|CM|CN|CO|CR|CU|CV|CW|CX|CY|CZ|DE|DJ|DK|DM|DO|DZ|EC|EE|EG|EH|ER|ES|ET|FI|FJ|FK|FM|FO|FR|GA|GB|GD|GE|GF|GG|GH|GI|GL|GM|GN|GP|GQ|GR|GS|GT|GU|GW|GY|HK|HM|HN|HR|HT|HU|ID|IE|IL|IM|IN|IO|IQ|IR|IS|IT|JE|JM|JO|JP|KE|KG|KH|KI|KM|KN|KP|KR|KW|KY|KZ|LA|LB|LC|LI|LK|LR|LS|LT|LU|LV|LY|MA|MC|MD|ME|MF|MG|MH|MK|ML|MM|MN|MO|MP|MQ|MR|MS|MT|MU|MV|MW|MX|MY|MZ|NA|NC|NE|NF|NG|NI|NL|NO|NP|NR|NU|NZ|OM|PA|PE|PF|PG|PH|PK|PL|PM|PN|PR|PS|PT|PW|PY|QA|RE|RO|RS|RU|RW|SA|SB|SC|SD|SE|SG|SH|SI|SJ|SK|SL|SM|SN|SO|SR|SS|ST|SV|SX|SY|SZ|TC|TD|TF|TG|TH|TJ|TK|TL|TM|TN|TO|TR|TT|TV|TW|TZ|UA|UG|UM|US|UY|UZ|VA|VC|VE|VG|VI|VN|VU|WF|WS|XK|YE|YT|ZA|ZM|ZW|Desconhecido"},
    // 5
    {.name = "CurrencyPT",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 96,
     .enumeration_count = 1},
    // 6
    {.name = "PaymentTaxCode",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 10,
     .pattern = "RED|INT|NOR|ISE|OUT|([a-zA-Z0-9\\.])*|NA"},
    // 7
    {.name = "SAFPTAccountingPeriod",
     .base = Builtin::kInteger,
     .white_space = WhiteSpace::kCollapse,
     .min_inclusive = "1",
     .max_inclusive = "16"},
    // 8
    {.name = "SAFPTCNCode",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .pattern = "[0-9]{8}"},
    // 9
    {.name = "SAFPTDateSpan",
     .base = Builtin::kDate,
     .white_space = WhiteSpace::kCollapse,
     .min_inclusive = "2000-01-01",
     .max_inclusive = "9999-12-31"},
    // 10
    {.name = "SAFTPTDocArchivalNumber",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .pattern = "[^ ]{1,20}"},
    // 11
    {.name = "SAFPTGLAccountID",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 2,
     .max_length = 30,
     .pattern = "([^^]*)"},
    // 12
    {.name = "SAFPTHashControl",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 70,
     .pattern = "[0-9]+|[0-9]+[\\.][0-9]+|[0-9]+-[A-Z]{2}(M )([^/^ ]+[/][0-9]+)|[0-9]+-[A-Z]{2}(D )([^ ]+ [^/^ ]+[/][0-9]+)"},
    // 13
    {.name = "SAFPTJournalID",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .pattern = "[^ ]{1,30}"},
    // 14
    {.name = "SAFTPTMovementTaxCode",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .pattern = "RED|INT|NOR|ISE|OUT|NS"},
    // 15
    {.name = "SAFTPTMovementTaxType",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 97,
     .enumeration_count = 2},
    // 16
    {.name = "SAFTPTPaymentType",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 99,
     .enumeration_count = 2},
    // 17
    {.name = "SAFPTPortugueseTaxExemptionCode",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .pattern = "(M[0-9]{2})+"},
    // 18
    {.name = "SAFPTPortugueseTaxExemptionReason",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 6,
     .max_length = 60},
    // 19
    {.name = "SAFPTPortugueseVatNumber",
     .base = Builtin::kInteger,
     .white_space = WhiteSpace::kCollapse,
     .min_inclusive = "100000000",
     .max_inclusive = "999999999"},
    // 20
    {.name = "SAFPTProductDescription",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 2,
     .max_length = 200},
    // 21
    {.name = "SAFPTProductID",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 3,
     .max_length = 255,
     .pattern = "[^/]+/[^/]+"},
    // 22
    {.name = "SAFTPTSourceBilling",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 101,
     .enumeration_count = 3},
    // 23
    {.name = "SAFTPTSourcePayment",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 104,
     .enumeration_count = 3},
    // 24
    {.name = "SAFPTTaxonomyCode",
     .base = Builtin::kInteger,
     .white_space = WhiteSpace::kCollapse,
     .min_inclusive = "1",
     .max_inclusive = "999"},
    // 25
    {.name = "SAFPTtextTypeMandatoryMax10Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 10},
    // 26
    {.name = "SAFPTtextTypeMandatoryMax20Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 20},
    // 27
    {.name = "SAFPTtextTypeMandatoryMax21Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 21},
    // 28
    {.name = "SAFPTtextTypeMandatoryMax30Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 30},
    // 29
    {.name = "SAFPTtextTypeMandatoryMax35Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 35},
    // 30
    {.name = "SAFPTtextTypeMandatoryMax50Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 50},
    // 31
    {.name = "SAFPTtextTypeMandatoryMax60Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 60},
    // 32
    {.name = "SAFPTtextTypeMandatoryMax70Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 70},
    // 33
    {.name = "SAFPTtextTypeMandatoryMax90Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 90},
    // 34
    {.name = "SAFPTtextTypeMandatoryMax100Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 100},
    // 35
    {.name = "SAFPTtextTypeMandatoryMax172Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 172},
    // 36
    {.name = "SAFPTtextTypeMandatoryMax200Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 200},
    // 37
    {.name = "SAFPTtextTypeMandatoryMax210Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 210},
    // 38
    {.name = "SAFPTtextTypeMandatoryMax255Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 255},
    // 39
    {.name = "SAFPTtextTypeMandatoryMax254Car",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 254},
    // 40
    {.name = "SAFPTTransactionID",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 70,
     .pattern = "[1-9][0-9]{3}-[01][0-9]-[0-3][0-9] [^ ]{1,30} [^ ]{1,20}"},
    // 41
    {.name = "SAFPTUNNumber",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .pattern = "[0-9]{4}"},
    // 42
    {.name = "TaxTableEntryTaxCode",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 10,
     .pattern = "RED|INT|NOR|ISE|OUT|([a-zA-Z0-9\\.])*|NS|NA"},
    // 43
    {.name = "xs:nonNegativeInteger",
     .base = Builtin::kNonNegativeInteger,
     .white_space = WhiteSpace::kCollapse},
    // 44
    {.name = "AccountID",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 30,
     .pattern = "(([^^]*)|Desconhecido)"},
    // 45
    {.name = "AuditFileVersion",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .pattern = "1\\.04_01"},
    // 46
    {.name = "CashVATSchemeIndicator",
     .base = Builtin::kInteger,
     .white_space = WhiteSpace::kCollapse,
     .min_inclusive = "0",
     .max_inclusive = "1"},
    // 47
    {.name = "CompanyID",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 50,
     .pattern = "([0-9]{9})+|([^^]+ [0-9/]+)"},
    // 48
    {.name = "Country",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .pattern = "AD|AE|AF|AG|AI|AL|AM|AO|AQ|AR|AS|AT|AU|AW|AX|AZ|BA|BB|BD|BE|BF|BG|BH|BI|BJ|BL|BM|BN|BO|BQ|BR|BS|BT|BV|BW|BY|BZ|CA|CC|CD|CF|CG|CH|CI|CK|CL|CM|CN|CO|CR|CU|CV|CW|CX|CY|CZ|DE|DJ|DK|DM|DO|DZ|EC|EE|EG|EH|ER|ES|ET|FI|FJ|FK|FM|FO|FR|GA|GB|GD|GE|GF|GG|GH|GI|GL|GM|GN|GP|GQ|GR|GS|GT|GU|GW|GY|HK|HM|HN|HR|HT|HU|ID|IE|IL|IM|IN|IO|IQ|IR|IS|IT|JE|JM|JO|JP|KE|KG|KH|KI|KM|KN|KP|KR|KW|KY|KZ|LA|LB|LC|LI|LK|LR|LS|LT|LU|LV|LY|MA|MC|MD|ME|MF|MG|MH|MK|ML|MM|MN|MO|MP|MQ|MR|MS|MT|MU|MV|MW|MX|MY|MZ|NA|NC|NE|NF|NG|NI|NL|NO|NP|NR|NU|NZ|OM|PA|PE|PF|PG|PH|PK|PL|PM|PN|PR|PS|PT|PW|PY|QA|RE|RO|RS|RU|RW|SA|SB|SC|SD|SE|SG|SH|SI|SJ|SK|SL|SM|SN|SO|SR|SS|ST|SV|SX|SY|SZ|TC|TD|TF|TG|TH|TJ|TK|TL|TM|TN|TO|TR|TT|TV|TW|TZ|UA|UG|UM|US|UY|UZ|VA|VC|VE|VG|VI|VN|VU|WF|WS|XK|YE|YT|ZA|ZM|ZW"},
    // 49
    {.name = "CurrencyCode",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .pattern = "AED|AFN|ALL|AMD|ANG|AOA|ARS|AUD|AWG|AZN|BAM|BBD|BDT|BGN|BHD|BIF|BMD|BND|BOB|BOV|BRL|BSD|BTN|BWP|BYN|BYR|BZD|CAD|CDF|CHE|CHF|CHW|CLF|CLP|CNY|COP|COU|CRC|CUC|CUP|CVE|CZK|DJF|DKK|DOP|DZD|EGP|ERN|ETB|FJD|FKP|GBP|GEL|GHS|GIP|GMD|GNF|GTQ|GYD|HKD|HNL|HRK|HTG|HUF|IDR|ILS|INR|IQD|IRR|ISK|JMD|JOD|JPY|KES|KGS|KHR|KMF|KPW|KRW|KWD|KYD|KZT|LAK|LBP|LKR|LRD|LSL|LTL|LVL|LYD|MAD|MDL|MGA|MKD|MMK|MNT|MOP|MRO|MRU|MUR|MVR|MWK|MXN|MXV|MYR|MZN|NAD|NGN|NIO|NOK|NPR|NZD|OMR|PAB|PEN|PGK|PHP|PKR|PLN|PYG|QAR|RON|RSD|RUB|RWF|SAR|SBD|SCR|SDG|SEK|SGD|SHP|SLE|SLL|SOS|SRD|SSP|STD|STN|SVC|SYP|SZL|THB|TJS|TMT|TND|TOP|TRY|TTD|TWD|TZS|UAH|UGX|USD|USN|USS|UYI|UYU|UZS|VED|VEF|VES|VND|VUV|WST|XAF|XAG|XAU|XBA|XBB|XBC|XBD|XCD|XDR|XFU|XOF|XPD|XPF|XPT|XSU|XUA|YER|ZAR|ZMW|ZWL|EEK|SKK|TMM|ZMK|ZWD|ZWR"},
    // 50
    {.name = "DocumentNumber",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 60,
     .pattern = "[^ ]+ [^/^ ]+/[0-9]+"},
    // 51
    {.name = "EACCode",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .length = 5,
     .pattern = "(([0-9]*))"},
    // 52
    {.name = "FiscalYear",
     .base = Builtin::kInteger,
     .white_space = WhiteSpace::kCollapse,
     .min_inclusive = "2000",
     .max_inclusive = "9999"},
    // 53
    {.name = "GroupingCategory",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 0,
     .enumeration_count = 6},
    // 54
    {.name = "InvoiceNo",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 60,
     .pattern = "[^ ]+ [^/^ ]+/[0-9]+"},
    // 55
    {.name = "InvoiceStatus",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 6,
     .enumeration_count = 5},
    // 56
    {.name = "InvoiceType",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 11,
     .enumeration_count = 15},
    // 57
    {.name = "MovementStatus",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 26,
     .enumeration_count = 5},
    // 58
    {.name = "MovementType",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 31,
     .enumeration_count = 5},
    // 59
    {.name = "PaymentMechanism",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 36,
     .enumeration_count = 14},
    // 60
    {.name = "PaymentRefNo",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 60,
     .pattern = "[^ ]+ [^/^ ]+/[0-9]+"},
    // 61
    {.name = "PaymentStatus",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 50,
     .enumeration_count = 2},
    // 62
    {.name = "Period",
     .base = Builtin::kInteger,
     .white_space = WhiteSpace::kCollapse,
     .min_inclusive = "1",
     .max_inclusive = "12"},
    // 63
    {.name = "ProductType",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 52,
     .enumeration_count = 5},
    // 64
    {.name = "SelfBillingIndicator",
     .base = Builtin::kInteger,
     .white_space = WhiteSpace::kCollapse,
     .min_inclusive = "0",
     .max_inclusive = "1"},
    // 65
    {.name = "TaxAccountingBasis",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 57,
     .enumeration_count = 8},
    // 66
    {.name = "TaxCode",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .min_length = 1,
     .max_length = 10,
     .pattern = "RED|INT|NOR|ISE|OUT|([a-zA-Z0-9\\.])*|NS"},
    // 67
    {.name = "TaxCountryRegion",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .pattern = "AD|AE|AF|AG|AI|AL|AM|AO|AQ|AR|AS|AT|AU|AW|AX|AZ|BA|BB|BD|BE|BF|BG|BH|BI|BJ|BL|BM|BN|BO|BQ|BR|BS|BT|BV|BW|BY|BZ|CA|CC|CD|CF|CG|CH|CI|CK|CL|CM|CN|CO|CR|CU|CV|CW|CX|CY|CZ|DE|DJ|DK|DM|DO|DZ|EC|EE|EG|EH|ER|ES|ET|FI|FJ|FK|FM|FO|FR|GA|GB|GD|GE|GF|GG|GH|GI|GL|GM|GN|GP|GQ|GR|GS|GT|GU|GW|GY|HK|HM|HN|HR|HT|HU|ID|IE|IL|IM|IN|IO|IQ|IR|IS|IT|JE|JM|JO|JP|KE|KG|KH|KI|KM|KN|KP|KR|KW|KY|KZ|LA|LB|LC|LI|LK|LR|LS|LT|LU|LV|LY|MA|MC|MD|ME|MF|MG|MH|MK|ML|MM|MN|MO|MP|MQ|MR|MS|MT|MU|MV|MW|MX|MY|MZ|NA|NC|NE|NF|NG|NI|NL|NO|NP|NR|NU|NZ|OM|PA|PE|PF|PG|PH|PK|PL|PM|PN|PR|PS|PT|PW|PY|QA|RE|RO|RS|RU|RW|SA|SB|SC|SD|SE|SG|SH|SI|SJ|SK|SL|SM|SN|SO|SR|SS|ST|SV|SX|SY|SZ|TC|TD|TF|TG|TH|TJ|TK|TL|TM|TN|TO|TR|TT|TV|TW|TZ|UA|UG|UM|US|UY|UZ|VA|VC|VE|VG|VI|VN|VU|WF|WS|XK|YE|YT|ZA|ZM|ZW|PT-AC|PT-MA"},
    // 68
    {.name = "TaxonomyReference",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 65,
     .enumeration_count = 4},
    // 69
    {.name = "TaxType",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 69,
     .enumeration_count = 3},
    // 70
    {.name = "ThirdPartiesBillingIndicator",
     .base = Builtin::kInteger,
     .white_space = WhiteSpace::kCollapse,
     .min_inclusive = "0",
     .max_inclusive = "1"},
    // 71
    {.name = "TransactionType",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 72,
     .enumeration_count = 4},
    // 72
    {.name = "WithholdingTaxType",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 76,
     .enumeration_count = 3},
    // 73
    {.name = "WorkStatus",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 79,
     .enumeration_count = 3},
    // 74
    {.name = "WorkType",
     .base = Builtin::kString,
     .white_space = WhiteSpace::kPreserve,
     .first_enumeration = 82,
     .enumeration_count = 14},
};

constexpr Assert kAsserts[] = {
    // GeneralLedgerAccounts/Account
    {20, "if ((ns:GroupingCategory != 'GM' and not(ns:TaxonomyCode)) or (ns:GroupingCategory eq 'GM' and ns:TaxonomyCode)) then true() else false()"},
    // GeneralLedgerAccounts/Account
    {20, "if ((ns:GroupingCategory eq 'GR' and not(ns:GroupingCode)) or (ns:GroupingCategory eq 'AR' and not(ns:GroupingCode)) or (ns:GroupingCategory eq 'GA' and ns:GroupingCode) or (ns:GroupingCategory eq 'AA' and ns:GroupingCode) or (ns:GroupingCategory eq 'GM' and ns:GroupingCode) or (ns:GroupingCategory eq 'AM' and ns:GroupingCode)) then true() else false()"},
    // SourceDocuments/SalesInvoices/Invoice/Line
    {36, "if (not(ns:Tax/ns:TaxAmount) or ((ns:Tax/ns:TaxAmount != 0 and not(ns:TaxExemptionReason)) or (ns:Tax/ns:TaxAmount eq 0 and ns:TaxExemptionReason))) then true() else false()"},
    // SourceDocuments/SalesInvoices/Invoice/Line
    {36, "if (not(ns:Tax/ns:TaxPercentage) or ((ns:Tax/ns:TaxPercentage != 0 and not(ns:TaxExemptionReason)) or (ns:Tax/ns:TaxPercentage eq 0 and ns:TaxExemptionReason))) then true() else false()"},
    // SourceDocuments/SalesInvoices/Invoice/Line
    {36, "if ((ns:TaxExemptionReason and not(ns:TaxExemptionCode)) or (ns:TaxExemptionCode and not(ns:TaxExemptionReason))) then false() else true()"},
    // SourceDocuments/SalesInvoices/Invoice/Line
    {36, "if ((ns:TaxBase and ns:UnitPrice != 0)) then false() else true()"},
    // SourceDocuments/SalesInvoices/Invoice/Line
    {36, "if ((ns:TaxBase and ns:DebitAmount != 0) or (ns:TaxBase and ns:CreditAmount != 0)) then false() else true()"},
    // SourceDocuments/MovementOfGoods/StockMovement/Line
    {41, "if (not(ns:Tax/ns:TaxPercentage) or ((ns:Tax/ns:TaxPercentage != 0 and not(ns:TaxExemptionReason)) or (ns:Tax/ns:TaxPercentage eq 0 and ns:TaxExemptionReason))) then true() else false()"},
    // SourceDocuments/MovementOfGoods/StockMovement/Line
    {41, "if ((ns:TaxExemptionReason and not(ns:TaxExemptionCode)) or (ns:TaxExemptionCode and not(ns:TaxExemptionReason))) then false() else true()"},
    // SourceDocuments/WorkingDocuments/WorkDocument/Line
    {46, "if (not(ns:Tax/ns:TaxAmount) or ((ns:Tax/ns:TaxAmount != 0 and not(ns:TaxExemptionReason)) or (ns:Tax/ns:TaxAmount eq 0 and ns:TaxExemptionReason))) then true() else false()"},
    // SourceDocuments/WorkingDocuments/WorkDocument/Line
    {46, "if (not(ns:Tax/ns:TaxPercentage) or ((ns:Tax/ns:TaxPercentage != 0 and not(ns:TaxExemptionReason)) or (ns:Tax/ns:TaxPercentage eq 0 and ns:TaxExemptionReason))) then true() else false()"},
    // SourceDocuments/WorkingDocuments/WorkDocument/Line
    {46, "if ((ns:TaxExemptionReason and not(ns:TaxExemptionCode)) or (ns:TaxExemptionCode and not(ns:TaxExemptionReason))) then false() else true()"},
    // SourceDocuments/WorkingDocuments/WorkDocument/Line
    {46, "if ((ns:TaxBase and ns:UnitPrice != 0)) then false() else true()"},
    // SourceDocuments/WorkingDocuments/WorkDocument/Line
    {46, "if ((ns:TaxBase and ns:DebitAmount != 0) or (ns:TaxBase and ns:CreditAmount != 0)) then false() else true()"},
    // SourceDocuments/Payments/Payment/Line
    {51, "if (not(ns:Tax/ns:TaxAmount) or ((ns:Tax/ns:TaxAmount != 0 and not(ns:TaxExemptionReason)) or (ns:Tax/ns:TaxAmount eq 0 and ns:TaxExemptionReason))) then true() else false()"},
    // SourceDocuments/Payments/Payment/Line
    {51, "if (not(ns:Tax/ns:TaxPercentage) or ((ns:Tax/ns:TaxPercentage != 0 and not(ns:TaxExemptionReason)) or (ns:Tax/ns:TaxPercentage eq 0 and ns:TaxExemptionReason))) then true() else false()"},
    // SourceDocuments/Payments/Payment/Line
    {51, "if ((ns:TaxExemptionReason and not(ns:TaxExemptionCode)) or (ns:TaxExemptionCode and not(ns:TaxExemptionReason))) then false() else true()"},
    // SourceDocuments/Payments/Payment/Line
    {51, "if (../ns:PaymentType eq 'RC' and not(ns:Tax)) then false() else true()"},
    // SourceDocuments/Payments/Payment
    {49, "if ((ns:Line/ns:Tax/ns:TaxType and ns:PaymentType eq 'RC') or (ns:PaymentType eq 'RG')) then true() else false()"},
};

// Identity constraints: name, kind, refer, owner, selector, field.
constexpr IdentityConstraint kIdentityConstraints[] = {
    {"AccountIDConstraint", IdentityKind::kUnique, "", 0,
     "MasterFiles/GeneralLedgerAccounts/Account", "AccountID"},
    {"GroupingCodeConstraint", IdentityKind::kKeyref, "AccountIDConstraint", 0,
     "MasterFiles/GeneralLedgerAccounts/Account", "GroupingCode"},
    {"CustomerIDConstraint", IdentityKind::kUnique, "", 0,
     "MasterFiles/Customer", "CustomerID"},
    {"SupplierIDConstraint", IdentityKind::kUnique, "", 0,
     "MasterFiles/Supplier", "SupplierID"},
    {"ProductCodeConstraint", IdentityKind::kUnique, "", 0,
     "MasterFiles/Product", "ProductCode"},
    {"GeneralLedgerEntriesDebitLineAccountIDConstraint", IdentityKind::kKeyref, "AccountIDConstraint", 0,
     "GeneralLedgerEntries/Journal/Transaction/Lines/DebitLine", "AccountID"},
    {"GeneralLedgerEntriesCreditLineAccountIDConstraint", IdentityKind::kKeyref, "AccountIDConstraint", 0,
     "GeneralLedgerEntries/Journal/Transaction/Lines/CreditLine", "AccountID"},
    {"GeneralLedgerEntriesCustomerIDConstraint", IdentityKind::kKeyref, "CustomerIDConstraint", 0,
     "GeneralLedgerEntries/Journal/Transaction", "CustomerID"},
    {"GeneralLedgerEntriesJournalIdConstraint", IdentityKind::kUnique, "", 0,
     "GeneralLedgerEntries/Journal", "JournalID"},
    {"GeneralLedgerEntriesSupplierIDConstraint", IdentityKind::kKeyref, "SupplierIDConstraint", 0,
     "GeneralLedgerEntries/Journal/Transaction", "SupplierID"},
    {"GeneralLedgerEntriesTransactionIdConstraint", IdentityKind::kUnique, "", 0,
     "GeneralLedgerEntries/Journal/Transaction", "TransactionID"},
    {"InvoiceNoConstraint", IdentityKind::kUnique, "", 0,
     "SourceDocuments/SalesInvoices/Invoice", "InvoiceNo"},
    {"InvoiceCustomerIDConstraint", IdentityKind::kKeyref, "CustomerIDConstraint", 0,
     "SourceDocuments/SalesInvoices/Invoice", "CustomerID"},
    {"InvoiceProductCodeConstraint", IdentityKind::kKeyref, "ProductCodeConstraint", 0,
     "SourceDocuments/SalesInvoices/Invoice/Line", "ProductCode"},
    {"DocumentNumberConstraint", IdentityKind::kUnique, "", 0,
     "SourceDocuments/MovementOfGoods/StockMovement", "DocumentNumber"},
    {"StockMovementCustomerIDConstraint", IdentityKind::kKeyref, "CustomerIDConstraint", 0,
     "SourceDocuments/MovementOfGoods/StockMovement", "CustomerID"},
    {"StockMovementSupplierIDConstraint", IdentityKind::kKeyref, "SupplierIDConstraint", 0,
     "SourceDocuments/MovementOfGoods/StockMovement", "SupplierID"},
    {"StockMovementProductCodeConstraint", IdentityKind::kKeyref, "ProductCodeConstraint", 0,
     "SourceDocuments/MovementOfGoods/StockMovement/Line", "ProductCode"},
    {"WorkDocumentDocumentNumberConstraint", IdentityKind::kUnique, "", 0,
     "SourceDocuments/WorkingDocuments/WorkDocument", "DocumentNumber"},
    {"WorkDocumentDocumentCustomerIDConstraint", IdentityKind::kKeyref, "CustomerIDConstraint", 0,
     "SourceDocuments/WorkingDocuments/WorkDocument", "CustomerID"},
    {"WorkDocumentDocumentProductCodeConstraint", IdentityKind::kKeyref, "ProductCodeConstraint", 0,
     "SourceDocuments/WorkingDocuments/WorkDocument/Line", "ProductCode"},
    {"PaymentPaymentRefNoConstraint", IdentityKind::kUnique, "", 0,
     "SourceDocuments/Payments/Payment", "PaymentRefNo"},
    {"PaymentPaymentRefNoCustomerIDConstraint", IdentityKind::kKeyref, "CustomerIDConstraint", 0,
     "SourceDocuments/Payments/Payment", "CustomerID"},
};

constexpr Schema kSchema{
    .target_namespace = "urn:OECD:StandardAuditFile-Tax:PT_1.04_01",
    .version = "1.04_01",
    .modification_date = "2022-05-17",
    .root = 0,
    .elements = kElements,
    .complex_types = kComplexTypes,
    .particles = kParticles,
    .simple_types = kSimpleTypes,
    .enumerations = kEnumerations,
    .asserts = kAsserts,
    .identity_constraints = kIdentityConstraints,
};

}  // namespace

const Schema& SafTPt() { return kSchema; }

}  // namespace verifax::schema::tables
